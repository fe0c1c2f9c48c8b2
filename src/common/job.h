// One conversion: its options, names, kind of song and counts, the song's
// bytes as read once, and what it says. Every pass takes the job it works
// for; nothing of a conversion lives anywhere else, so that several may run
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/messages.h"
#include "common/timebases.h"
#include "platform/pieces.h"

namespace zanto {

// The input song's bytes, read once before pass 1; every pass reads these.
// When the reading went wrong, pass 1 says so where it meets the gap; a
// file that kept changing while it was read, at its start.
struct SongBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;  // bytes that could be read
  enum class Problem { none, cannot_open, no_memory, read_error, changed } problem = Problem::none;
};

// The command line's console (driver/console_job.h): the pieces written to
// standard output, or to standard error when `err`. The library has none.
using ConsoleOut = void (*)(bool err, const std::vector<ConsolePiece>& pieces);

// Where a conversion's text goes: the console, where there is one; else
// collected here (both streams as a pipe gets them, and as a UTF-8 terminal
// shows them), or nowhere when `keep` is off.
struct Log {
  ConsoleOut console = nullptr;
  bool keep = true;
  std::string bytes;
  std::string utf8;
};

struct Job {
  // Options.
  Timebase timebase;
  // The timebase the song is read at: 48, or the one its header declares
  // (then `timebase` goes from it to the ticks asked for).
  int16_t input_timebase = 48;
  bool no_expand = false;  // -rn: passes 2 and 3 are skipped
  // --mend: written so that it sounds as the input where the old tool's
  // rules would change what is heard; byte for byte the same elsewhere.
  bool mend = false;
  // Names, as messages give them.
  std::string input;
  std::string output;
  // Kind of song.
  bool is_r36 = false;           // the input resolved to ".R36"
  int16_t declared_tracks = 18;  // 36 when song header byte 486 is 0x24
  // Counts.
  int16_t track_total = 0;   // tracks split by pass 1, set when it ends
  int16_t tracks_begun = 0;  // tracks 1 to this may hold a work item pass 1 began

  SongBytes song;
  Log log;
  Failure failure;  // what stopped it (fail records it; the caller shows it)
};

}  // namespace zanto
