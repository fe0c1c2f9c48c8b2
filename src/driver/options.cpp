#include "driver/options.h"

#include <cstdint>
#include <cstring>

#include "common/banner.h"
#include "common/messages.h"
#include "common/report.h"

namespace zanto {

namespace {

struct TimebaseOption {
  const char* lower;
  const char* upper;
  int ticks;
};

// Each row: the exact lower- and upper-case forms.
constexpr TimebaseOption timebase_options[] = {
    {"-t60", "-T60", 60},    {"-t96", "-T96", 96},    {"-t120", "-T120", 120}, {"-t144", "-T144", 144},
    {"-t192", "-T192", 192}, {"-t240", "-T240", 240}, {"-t288", "-T288", 288}, {"-t336", "-T336", 336},
    {"-t384", "-T384", 384}, {"-t432", "-T432", 432}, {"-t480", "-T480", 480},
};

}  // namespace

const LongOption long_options[] = {
    {"--report", ReportForm::text, "--report {option} INPUT : what the conversion does to the timing, in English"},
    {"--report=json", ReportForm::json, "--report=json {option} INPUT : the same report as one JSON object"},
    {"--report=notes", ReportForm::notes, "--report=notes {option} INPUT : the JSON report with every note of both songs"},
    {"--report=timebases", ReportForm::timebases,
     "--report=timebases [-rn] [--mend] INPUT : each timebase the song can go to: fits or why not, how exact, size"},
    {"--report=timebases-json", ReportForm::timebases_json,
     "--report=timebases-json [-rn] [--mend] INPUT : the same table as one JSON object"},
};
const int long_option_count = static_cast<int>(sizeof long_options / sizeof long_options[0]);

ReportForm parse_report_option(const char* text) {
  for (const LongOption& option : long_options) {
    if (std::strcmp(text, option.name) == 0) return option.report;
  }
  return ReportForm::none;
}

int parse_option(Job& job, const char* text) {
  for (const TimebaseOption& option : timebase_options) {
    if (std::strcmp(text, option.lower) == 0 || std::strcmp(text, option.upper) == 0) {
      return timebase_of_ticks(option.ticks, job.timebase) ? 0 : -1;
    }
  }
  if (std::strcmp(text, "-rn") == 0 || std::strcmp(text, "-RN") == 0) {
    job.no_expand = true;
    return 0;
  }
  if (std::strcmp(text, "--mend") == 0) {
    job.mend = true;
    return 0;
  }
  return -1;
}

int mend_options(int argc, const char* const* argv) {
  int n = 0;
  for (int i = 1; i < argc; ++i) n += std::strcmp(argv[i], "--mend") == 0;
  return n > 0 ? 1 : 0;
}

int parse_options(Job& job, const char* const* argv, int first, int last) {
  for (int i = first; i < last; ++i) {
    if (parse_option(job, argv[i]) != 0) {
      fail(job, msg::bad_option, argv[i]);
      print_usage(job);
      return -1;
    }
  }
  return 0;
}

}  // namespace zanto
