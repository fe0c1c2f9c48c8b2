// Whole-program conversions of songs built by the tests, and a runner for
// tables of tracks given as events before and after the conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/songs.h"

namespace zt {

struct Conversion {
  RunResult run;
  Bytes output;                       // the output song; empty when none exists
  std::vector<Bytes> tracks;          // its tracks, by the end-of-track framing
  std::vector<std::string> tmp_left;  // files left in TMP
  std::vector<std::string> dir_left;  // files in the song's directory afterwards
};

// Writes `song_bytes` as SONG.RCP in a fresh directory and runs the program
// in-process on `options` SONG OUT with a fresh TMP directory.
Conversion convert(const Bytes& song_bytes, const std::vector<std::string>& options);

// One track of a table case: its events as the song holds them (end of track
// included), and the events expected after the timebase comment.
struct TrackCase {
  std::vector<Event> in;
  std::vector<Event> out;
  uint8_t st_in = 0;
  uint8_t st_out = 0;
};

struct ConversionCase {
  const char* name;
  std::string timebase;  // a timebase option, or empty for the default
  std::vector<TrackCase> tracks;
};

// Converts the case's song with -rn and the timebase option; checks the run,
// every track's events, its ST+ byte and its length field.
void expect_conversion(const ConversionCase& c);

// Events as text, one a line, for readable differences.
std::string show(const std::vector<Event>& events);

}  // namespace zt
