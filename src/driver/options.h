// The command line: one parser for every form of the program. Options and
// names come in any order; each long option's value is given as `--x v` or
// `--x=v`; `--` ends the options.
#pragma once

#include <string>
#include <vector>

#include "common/job.h"

namespace zanto {

// 0 when `text` is one of the old tool's option forms (-t60 ... -t480, -rn,
// each exactly so or in upper case): the job's options changed as it says;
// -1 when it is none of them (nothing changed).
int parse_option(Job& job, const char* text);

// What a run that names a report prints instead of converting.
enum class ReportForm { none, text, json, notes, timebases, timebases_json };

// The report kinds, each the option as written and one line for --help
// ("how to call : what it prints").
struct ReportOption {
  const char* name;
  ReportForm report;
  const char* help;
};
extern const ReportOption report_options[];
extern const int report_option_count;

// Everything the command line says.
struct CommandLine {
  int timebase = 96;          // -tN: the later one wins
  bool timebase_given = false;  // a -tN was given
  bool keep_repeats = false;  // -rn
  bool quiet = false;         // -q, --quiet
  bool overwrite = false;
  bool midi = false;  // --midi: the song exported as MIDI instead of converted
  bool mend = false;  // --mend: a conversion that sounds as the original
  bool folder = false;  // --out-dir given: the folder form
  std::string out_dir;
  int jobs = 0;  // 0: one per core
  ReportForm report = ReportForm::none;
  std::vector<std::string> names;
  std::vector<std::string> args;  // every argument, as given
};

// What is wrong with a command line.
enum class LineProblem {
  none,
  unknown_option,   // `given` is no option
  bad_value,        // `given` is an option whose value is not one it takes
  missing_value,    // `given` needs a value and has none
  unknown_report,   // `given` is --report=KIND of no such kind
  missing_input,    // no name at all
  missing_output,   // one name where a conversion takes two
  too_many_names,   // more names than the form takes
  misplaced,        // `given` does not go with the form
  alone,            // `given` (--help, --version) takes nothing else
};

struct LineError {
  LineProblem problem = LineProblem::none;
  std::string given;
};

// Parses argv[1] to argv[argc - 1] into `line`, and checks that they make
// one form of the program.
LineError parse_command_line(int argc, const char* const* argv, CommandLine& line);

// The plain English of `error`: what is wrong and the command that would work.
std::string line_error_english(const LineError& error, const CommandLine& line);

// What the old tool answered to this command line, for the readers that keep
// its bytes: true when it printed its option message (for `bad` set to the
// option it refused) before the usage, false for the usage alone.
bool old_tool_refusal(int argc, const char* const* argv, const LineError& error, std::string& bad);

// The options as a job of the single form takes them.
void apply_options(const CommandLine& line, Job& job);

}  // namespace zanto
