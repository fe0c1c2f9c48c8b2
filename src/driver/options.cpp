#include "driver/options.h"

#include <cstdint>
#include <cstring>

#include "common/messages.h"
#include "common/settings.h"
#include "driver/banner.h"
#include "platform/console.h"

namespace zanto {

namespace {

struct TimebaseOption {
  const char* lower;
  const char* upper;
  int16_t mul;
  int16_t div_code;
};

// Each row: the exact lower- and upper-case forms; 60 and 120 come from 240 by division.
constexpr TimebaseOption timebase_options[] = {
    {"-t60", "-T60", 5, DIV_QUARTER},  {"-t96", "-T96", 2, DIV_NONE},    {"-t120", "-T120", 5, DIV_HALVE},
    {"-t144", "-T144", 3, DIV_NONE},   {"-t192", "-T192", 4, DIV_NONE},  {"-t240", "-T240", 5, DIV_NONE},
    {"-t288", "-T288", 6, DIV_NONE},   {"-t336", "-T336", 7, DIV_NONE},  {"-t384", "-T384", 8, DIV_NONE},
    {"-t432", "-T432", 9, DIV_NONE},   {"-t480", "-T480", 10, DIV_NONE},
};

}  // namespace

const LongOption long_options[] = {
    {"--report", ReportForm::text, "--report {option} INPUT : what the conversion does to the timing, in English"},
    {"--report=json", ReportForm::json, "--report=json {option} INPUT : the same report as one JSON object"},
    {"--report=notes", ReportForm::notes, "--report=notes {option} INPUT : the JSON report with every note of both songs"},
};
const int long_option_count = static_cast<int>(sizeof long_options / sizeof long_options[0]);

ReportForm parse_report_option(const char* text) {
  for (const LongOption& option : long_options) {
    if (std::strcmp(text, option.name) == 0) return option.report;
  }
  return ReportForm::none;
}

int parse_option(const char* text) {
  for (const TimebaseOption& option : timebase_options) {
    if (std::strcmp(text, option.lower) == 0 || std::strcmp(text, option.upper) == 0) {
      tb_mul = option.mul;
      tb_div_code = option.div_code;
      return 0;
    }
  }
  if (std::strcmp(text, "-rn") == 0 || std::strcmp(text, "-RN") == 0) {
    no_expand = 1;
    return 0;
  }
  return -1;
}

int parse_options(const char* const* argv, int first, int last) {
  for (int i = first; i < last; ++i) {
    if (parse_option(argv[i]) != 0) {
      console_failure(msg::bad_option, argv[i], 0);
      print_usage();
      return -1;
    }
  }
  return 0;
}

}  // namespace zanto
