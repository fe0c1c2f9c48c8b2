// The command line of the folder form:
//   zanto --out-dir DIR [--jobs N] [--overwrite] [--report=json] [-q] [option]... SONG_OR_FOLDER...
// in any order, read by the one parser of driver/options.h.
#pragma once

#include <string>
#include <vector>

namespace zanto {

struct BatchArgs {
  std::string out_dir;
  int jobs = 0;  // 0: one per core
  bool overwrite = false;
  bool json = false;     // --report=json: one JSON line per song on standard output
  bool quiet = false;    // -q: only failures and the summary
  bool midi = false;     // --midi
  bool mend = false;     // --mend
  int timebase = 96;     // -tN; 0 with --midi and no -tN: the songs as they are
  bool keep_repeats = false;  // -rn
  std::vector<std::string> inputs;
};

// 0 with `args` filled; 1 after the message (in the reader's language: what
// is wrong and the command that would work) and the usage.
int parse_batch_args(int argc, const char* const* argv, BatchArgs& args);

// The usage of the folder form.
extern const char batch_usage[];

}  // namespace zanto
