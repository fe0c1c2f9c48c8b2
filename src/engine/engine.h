// The engine: one conversion of a song, its bytes and options in, a value
// out: the song, or the failure with what it names (its message, file and
// number), never text. Every caller converts through `convert`: the command
// line (over work files), the library, the folder form, the reports.
#pragma once

#include <cstddef>
#include <string>

#include "common/job.h"
#include "common/messages.h"
#include "convert/workspace.h"
#include "platform/heap.h"

namespace zanto {

struct StoreForm;
struct OutputForm;

// Largest song the engine takes: far above any song the passes can convert
// (36 tracks of at most 16,383 events each, and their brackets).
inline constexpr size_t MAX_SONG_BYTES = 16u << 20;

// What one conversion is asked.
struct Request {
  SongBytes song;              // its bytes, and what went wrong reading them
  int timebase = 96;           // one of TARGET_TIMEBASES
  bool keep_repeats = false;   // -rn
  bool mend = false;           // --mend: sounds as the input where the old tool's rules would change it
  bool r36 = false;            // a 36-track song (.R36)
  std::string input, output;   // the song's and the output's names, as messages give them
  ConsoleOut console = nullptr;  // the progress printed as it goes (the command line)
  bool keep_log = false;       // else the progress collected in the result's log
  // The caller's forms of the track store and the output instead of memory
  // (the command line: its work files, named under this TMP prefix, with
  // `locked` when this run holds the work directory's lock, and its output
  // file; driver/work_store.h). nullptr: memory.
  const StoreForm* store_form = nullptr;
  const OutputForm* output_form = nullptr;
  std::string work_prefix;
  bool locked = false;
  // The workspace, taken already (the command line takes it before it waits
  // for the lock); nullptr: the conversion takes its own.
  Workspace* workspace = nullptr;
};

// What it gave.
struct Conversion {
  Failure failure;           // msg::none: converted
  int input_timebase = 48;   // the timebase the song was read at
  int output_timebase = 0;   // the one it went (or would have gone) to
  int tracks = 18;           // 18 or 36
  HeapBytes song;            // in memory: the converted song
  Log log;                   // with keep_log: what it printed (banner not included)
};

// The names and the kind of a song known by its file name (NULL: "SONG.RCP",
// or "SONG.R36" for 36 tracks): `tracks` 18 or 36, or 0 for the kind its
// extension says (".R36" in any letter case: 36). The input keeps the name
// given where its extension is the song's, as the command line finds it; the
// output has the extension in upper case.
void name_song(Request& request, const char* name, int tracks);

inline bool converted(const Conversion& c) { return c.failure.message == msg::none; }

// Converts. A song in memory is checked first: its size, and the signature
// it starts with (the command line checks its file itself). On work files the
// output is written to the file `output` names. After a failure every work
// item is gone and no output is begun; memory that ran out anywhere fails
// with msg::no_memory.
Conversion convert(const Request& request);

// The largest timebase the song of `request` fits at, where the timebase it
// asked for made a track too large: the timebases it can go to, converted in
// memory from the largest down, at most ten; 0 when none fits. Called once,
// after the failed conversion gave its memory back.
int largest_fitting(const Request& request);

// The failure's largest fitting timebase looked for where it is a track
// grown too large; `request` is the one that failed.
void find_largest_fitting(Failure& failure, const Request& request);

}  // namespace zanto
