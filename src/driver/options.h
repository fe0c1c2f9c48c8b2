// The command-line options and the conversion options they set.
#pragma once

#include "common/job.h"

namespace zanto {

// 0 when `text` is one of the option forms (the job's options changed as it
// says), -1 when it is none of them (nothing changed).
int parse_option(Job& job, const char* text);
// parse_option for argv[first] to argv[last - 1]: 0, or, at the first that is
// no option, the bad-option message and the usage printed and -1.
int parse_options(Job& job, const char* const* argv, int first, int last);

// 1 when --mend is among the arguments (it may come beside two other
// options), else 0.
int mend_options(int argc, const char* const* argv);

// What a run that starts with a long option prints instead of converting.
enum class ReportForm { none, text, json, notes, timebases, timebases_json };

// The long options: accepted only as the first argument, exactly as written.
struct LongOption {
  const char* name;
  ReportForm report;
  const char* help;  // one line for the list of options
};
extern const LongOption long_options[];
extern const int long_option_count;

// The report form that `text` asks for; none when it is no long option.
ReportForm parse_report_option(const char* text);

}  // namespace zanto
