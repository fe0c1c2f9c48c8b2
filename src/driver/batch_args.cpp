#include "driver/batch_args.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/messages.h"
#include "common/report.h"
#include "platform/console.h"

namespace zanto {

namespace {

constexpr int TIMEBASES[] = {60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480};
constexpr int MAX_JOBS = 1024;

bool is_long(const char* text) { return std::strncmp(text, "--", 2) == 0; }

// The value of "--name=VALUE", or of "--name VALUE" (the next argument, then
// taken): null when `argv[i]` is not that option or the value is missing.
const char* long_value(const char* name, int argc, const char* const* argv, int& i) {
  const size_t n = std::strlen(name);
  if (std::strncmp(argv[i], name, n) != 0) return nullptr;
  if (argv[i][n] == '=') return argv[i] + n + 1;
  if (argv[i][n] != '\0' || i + 1 >= argc) return nullptr;
  return argv[++i];
}

// The timebase of "-tN" or "-TN", else 0.
int timebase_option(const char* text) {
  if ((text[0] != '-') || (text[1] != 't' && text[1] != 'T')) return 0;
  for (int tb : TIMEBASES) {
    if (std::strcmp(text + 2, std::to_string(tb).c_str()) == 0) return tb;
  }
  return 0;
}

int usage() {
  console_line(batch_usage);
  return 1;
}

// The option message names what was given, as a single run's does.
int bad_option(const char* given) {
  Job job;
  fail(job, msg::bad_option, given);
  return usage();
}

}  // namespace

const char batch_usage[] =
    "Usage: zanto --out-dir DIR [--jobs N] [--overwrite] [--report=json] [--mend] [OPTION]... SONG_OR_FOLDER...";

bool is_batch_form(int argc, const char* const* argv) {
  for (int i = 1; i < argc && is_long(argv[i]); ++i) {
    if (std::strcmp(argv[i], "--out-dir") == 0 || std::strncmp(argv[i], "--out-dir=", 10) == 0) return true;
  }
  return false;
}

int parse_batch_args(int argc, const char* const* argv, BatchArgs& args) {
  args = BatchArgs();
  int i = 1;
  for (; i < argc && is_long(argv[i]); ++i) {
    if (const char* dir = long_value("--out-dir", argc, argv, i)) {
      args.out_dir = dir;
    } else if (const char* jobs = long_value("--jobs", argc, argv, i)) {
      char* end = nullptr;
      const long n = std::strtol(jobs, &end, 10);
      if (end == jobs || *end != '\0' || n < 1 || n > MAX_JOBS) {
        return bad_option(("--jobs " + std::string(jobs)).c_str());
      }
      args.jobs = static_cast<int>(n);
    } else if (std::strcmp(argv[i], "--overwrite") == 0) {
      args.overwrite = true;
    } else if (std::strcmp(argv[i], "--report=json") == 0) {
      args.json = true;
    } else if (std::strcmp(argv[i], "--mend") == 0) {
      args.mend = true;
    } else {
      return bad_option(argv[i]);
    }
  }
  // Options as a single run takes them; the later timebase wins.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (int tb = timebase_option(argv[i])) {
      args.timebase = tb;
    } else if (std::strcmp(argv[i], "-rn") == 0 || std::strcmp(argv[i], "-RN") == 0) {
      args.keep_repeats = true;
    } else if (std::strcmp(argv[i], "--mend") == 0) {
      args.mend = true;
    } else {
      return bad_option(argv[i]);
    }
  }
  for (; i < argc; ++i) args.inputs.push_back(argv[i]);
  if (args.out_dir.empty() || args.inputs.empty()) return usage();
  return 0;
}

}  // namespace zanto
