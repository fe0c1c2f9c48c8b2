// The command line of the folder form:
//   zanto --out-dir DIR [--jobs N] [--overwrite] [--report=json] [option]... SONG_OR_FOLDER...
// The long options come first, in any order; then the options of a single
// run (-t60 ... -t480, -rn, each also in upper case); then the songs and folders.
#pragma once

#include <string>
#include <vector>

namespace zanto {

struct BatchArgs {
  std::string out_dir;
  int jobs = 0;  // 0: one per core
  bool overwrite = false;
  bool json = false;     // --report=json: one JSON line per song on standard output
  int timebase = 96;
  bool keep_repeats = false;  // -rn
  bool mend = false;          // --mend
  std::vector<std::string> inputs;
};

// True when the command line is of the folder form: --out-dir among its
// leading long options.
bool is_batch_form(int argc, const char* const* argv);

// 0 with `args` filled; 1 after the bad-option message and the usage.
int parse_batch_args(int argc, const char* const* argv, BatchArgs& args);

// The usage of the folder form, for --help.
extern const char batch_usage[];

}  // namespace zanto
