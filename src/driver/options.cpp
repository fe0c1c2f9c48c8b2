/*
 * Reads the arguments into a CommandLine and words what is wrong with them. parse_command_line
 * sorts arguments into names and options, take_option handles one option with its value, and
 * check_form then tests whether names and options suit the form chosen: folder, report or plain
 * conversion. A fault travels as a LineError, whose given text line_error_english uses to pick the
 * sentence and suggest a command. apply_options carries the conversion settings over to the Job.
 */
#include "driver/options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/timebases.h"
#include "driver/console_job.h"

namespace zanto {

namespace {

// Inclusive upper limit of --jobs, also quoted in its error message.
constexpr int MAX_JOBS = 1024;

// The timebase of "-tN" or "-TN", N exactly one of the timebases the options
// convert to (no sign, no leading zero); 0 for any other text.
int timebase_option(const char* text) {
  // An empty text already fails on text[0], so text[1] is not read beyond its end.
  if (text[0] != '-' || (text[1] != 't' && text[1] != 'T')) return 0;
  // Comparing with the number spelled out, instead of parsing the text, is what refuses "-t096",
  // "-t+96" and "-t96x".
  for (int tb : TARGET_TIMEBASES) {
    if (std::strcmp(text + 2, std::to_string(tb).c_str()) == 0) return tb;
  }
  return 0;
}

// Both letters must share their case: "-Rn" is not taken.
bool is_keep_repeats(const char* text) { return std::strcmp(text, "-rn") == 0 || std::strcmp(text, "-RN") == 0; }

// The bare "--" is excluded, as it ends the options instead of being one.
bool is_long(const char* text) { return std::strncmp(text, "--", 2) == 0 && text[2] != '\0'; }

// Each long option: its name, whether it takes a value, and what it sets.
enum class Takes { nothing, value };
struct LongOption {
  const char* name;
  Takes takes;
  // Sets the option in `line`; false when `value` is none it takes.
  bool (*set)(CommandLine& line, const std::string& value);
};

// The folder form is recorded before an empty value is refused, so a faulty "--out-dir=" still
// counts as a request for that form.
bool set_out_dir(CommandLine& line, const std::string& value) {
  line.folder = true;
  line.out_dir = value;
  return !value.empty();
}

bool set_jobs(CommandLine& line, const std::string& value) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  // The digit test on the first character refuses the blanks and signs strtol would skip or
  // accept, and *end refuses a tail as in "4x". A number too large for long comes back as LONG_MAX
  // and fails the upper limit. Refusing 0 keeps line.jobs == 0 free to mean that --jobs was not
  // given.
  if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || n < 1 || n > MAX_JOBS) return false;
  line.jobs = static_cast<int>(n);
  return true;
}

// The setters of the plain switches return the value of their assignment, true, which also reports
// success. A new row is parsed at once, but the list in the unknown-option message is written by
// hand.
const LongOption long_options[] = {
    {"--out-dir", Takes::value, set_out_dir},
    {"--jobs", Takes::value, set_jobs},
    {"--overwrite", Takes::nothing, [](CommandLine& l, const std::string&) { return l.overwrite = true; }},
    {"--quiet", Takes::nothing, [](CommandLine& l, const std::string&) { return l.quiet = true; }},
    {"--midi", Takes::nothing, [](CommandLine& l, const std::string&) { return l.midi = true; }},
    {"--mend", Takes::nothing, [](CommandLine& l, const std::string&) { return l.mend = true; }},
};

// Names must match in full, with no abbreviations; null when there is no such row.
const LongOption* find_long(const std::string& name) {
  for (const LongOption& o : long_options) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// The report kind of `--report=KIND` (KIND empty for the bare --report).
ReportForm report_kind(const std::string& kind) {
  for (int i = 0; i < report_option_count; ++i) {
    // Kind "json" is compared as "--report=json" and an empty kind as "--report", so the names in
    // report_options are the one list of kinds.
    if (std::string(report_options[i].name) == (kind.empty() ? "--report" : "--report=" + kind)) {
      return report_options[i].report;
    }
  }
  return ReportForm::none;
}

LineError problem(LineProblem p, const std::string& given) { return LineError{p, given}; }

// One argument at argv[i], which may take argv[i + 1] as its value.
LineError take_option(int argc, const char* const* argv, int& i, CommandLine& line) {
  const char* arg = argv[i];
  if (int tb = timebase_option(arg)) {
    line.timebase = tb;
    line.timebase_given = true;
    return {};
  }
  if (is_keep_repeats(arg)) {
    line.keep_repeats = true;
    return {};
  }
  if (std::strcmp(arg, "-q") == 0) {
    line.quiet = true;
    return {};
  }
  if (!is_long(arg)) return problem(LineProblem::unknown_option, arg);
  const std::string text = arg;
  const size_t eq = text.find('=');
  const std::string name = text.substr(0, eq);
  // These are refused here because they stand for a whole command line; the name ends before any
  // "=", so "--help=x" gets the same answer.
  if (name == "--help" || name == "--version") return problem(LineProblem::alone, name);
  if (name == "--report") {
    std::string kind = eq == std::string::npos ? "" : text.substr(eq + 1);
    // "--report KIND" where the next argument is a kind's name.
    if (eq == std::string::npos && i + 1 < argc && *argv[i + 1] && report_kind(argv[i + 1]) != ReportForm::none) {
      kind = argv[++i];
    }
    line.report = report_kind(kind);
    if (line.report == ReportForm::none) return problem(LineProblem::unknown_report, text);
    return {};
  }
  const LongOption* option = find_long(name);
  if (!option) return problem(LineProblem::unknown_option, text);
  if (option->takes == Takes::nothing) {
    // A switch given a value, such as "--quiet=1", is refused rather than having the value
    // dropped.
    if (eq != std::string::npos) return problem(LineProblem::bad_value, text);
    option->set(line, std::string());
    return {};
  }
  std::string value;
  if (eq != std::string::npos) {
    value = text.substr(eq + 1);
  } else if (i + 1 < argc) {
    // The next argument is the value whatever it looks like: "--jobs -q" fails in set_jobs as the
    // bad value "--jobs -q".
    value = argv[++i];
  } else {
    return problem(LineProblem::missing_value, name);
  }
  // The fault is put as "name value" even if it was typed with "=", so line_error_english can
  // recognize the option by the start of the text.
  if (!option->set(line, value)) return problem(LineProblem::bad_value, name + " " + value);
  return {};
}

// The names and options that the form the line has chosen takes.
LineError check_form(const CommandLine& line) {
  const size_t names = line.names.size();
  if (line.folder) {
    if (line.report != ReportForm::none && line.report != ReportForm::json) {
      // Which report it was need not be spelled out: line_error_english looks for the "--report"
      // prefix and takes the name from line.report.
      return problem(LineProblem::misplaced, "--report" + std::string(line.report == ReportForm::text ? "" : "=..."));
    }
    return names == 0 ? problem(LineProblem::missing_input, "") : LineError{};
  }
  // Options of the folder form alone.
  if (line.jobs != 0) return problem(LineProblem::misplaced, "--jobs");
  if (line.overwrite) return problem(LineProblem::misplaced, "--overwrite");
  if (line.quiet) return problem(LineProblem::misplaced, "-q");
  if (line.report != ReportForm::none) {
    const bool table = line.report == ReportForm::timebases || line.report == ReportForm::timebases_json;
    if (table && line.timebase != 96) return problem(LineProblem::misplaced, "-t" + std::to_string(line.timebase));
    if (names == 0) return problem(LineProblem::missing_input, "");
    if (names > 1) return problem(LineProblem::too_many_names, "");
    return {};
  }
  if (names == 0) return problem(LineProblem::missing_input, "");
  if (names == 1) return problem(LineProblem::missing_output, line.names[0]);
  if (names > 2) return problem(LineProblem::too_many_names, "");
  return {};
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// The arguments without the first one equal to `drop`.
std::vector<std::string> without(std::vector<std::string> args, const std::string& drop) {
  // Works on its own copy of the list and stops at the first match, so a later argument with the
  // same text stays.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == drop) {
      args.erase(args.begin() + static_cast<long>(i));
      break;
    }
  }
  return args;
}

// The command line of the folder form that converts the names given: a
// second name of a conversion is its output, not a song.
std::string folder_command(const CommandLine& line) {
  std::vector<std::string> args = line.args;
  // For "--jobs 4 A B" the second name B is dropped, giving "zanto --out-dir DIR --jobs 4 A". With
  // three or more names none can be told to be the output, so all are kept.
  if (line.names.size() == 2) args = without(args, line.names[1]);
  return "zanto --out-dir DIR " + joined(args);
}

const char* report_name(ReportForm form) {
  for (int i = 0; i < report_option_count; ++i) {
    if (report_options[i].report == form) return report_options[i].name;
  }
  return "--report";
}

}  // namespace

// The rows serve the parser, the error messages and --help, which splits the third field at its
// first " : ".
const ReportOption report_options[] = {
    {"--report", ReportForm::text, "--report {option} INPUT : what the conversion does to the timing, in English"},
    {"--report=json", ReportForm::json, "--report=json {option} INPUT : the same report as one JSON object"},
    {"--report=notes", ReportForm::notes, "--report=notes {option} INPUT : the JSON report with every note of both songs"},
    {"--report=timebases", ReportForm::timebases,
     "--report=timebases [-rn] INPUT : each timebase the song can go to: fits or why not, how exact, size"},
    {"--report=timebases-json", ReportForm::timebases_json,
     "--report=timebases-json [-rn] INPUT : the same table as one JSON object"},
};
// Other files loop over the rows by this count, as the size of the array is known just here.
const int report_option_count = static_cast<int>(sizeof report_options / sizeof report_options[0]);

// Returns 0 when the option was taken into the job, else -1. It knows just -tN and -rn;
// old_tool_refusal relies on that to find options the old tool did not have.
int parse_option(Job& job, const char* text) {
  if (int tb = timebase_option(text)) return timebase_of_ticks(tb, job.timebase) ? 0 : -1;
  if (is_keep_repeats(text)) {
    job.no_expand = true;
    return 0;
  }
  return -1;
}

LineError parse_command_line(int argc, const char* const* argv, CommandLine& line) {
  line = CommandLine();
  // Keeps the arguments as typed, options and values included, because the messages build their
  // suggested commands from them.
  for (int i = 1; i < argc; ++i) line.args.push_back(argv[i]);
  bool options_end = false;
  LineError first;
  for (int i = 1; i < argc; ++i) {
    // The first "--" ends the options and is itself no name; a second one is then an ordinary
    // name.
    if (!options_end && std::strcmp(argv[i], "--") == 0) {
      options_end = true;
    } else if (options_end || argv[i][0] != '-' || argv[i][1] == '\0') {
      // An empty argument and a lone "-" land here too, as names.
      line.names.push_back(argv[i]);
    } else if (LineError e = take_option(argc, argv, i, line); e.problem != LineProblem::none) {
      // The first fault is the one told; the rest of the line is still read
      // so that the form it asks for (a folder, say) is known.
      if (first.problem == LineProblem::none) first = e;
    }
  }
  // The form is checked after the whole line is read, and a fault in an option goes before one in
  // the form.
  return first.problem != LineProblem::none ? first : check_form(line);
}

std::string line_error_english(const LineError& error, const CommandLine& line) {
  const std::string& given = error.given;
  switch (error.problem) {
    case LineProblem::none: return {};
    case LineProblem::unknown_option:
      return "Unknown option: " + given +
             ". The options: -t60 ... -t480 (the new timebase), -rn (keep same measures and repeats), "
             "--mend (sound as before), --midi (a MIDI file), --out-dir DIR, --jobs N, --overwrite, -q, "
             "--report[=json|notes|timebases|timebases-json]. "
             "Run `zanto --help` for more.";
    case LineProblem::bad_value:
      // rfind with position 0 tests whether the text starts with the option's name.
      if (given.rfind("--jobs", 0) == 0) {
        return "Bad value: " + given + ". --jobs takes the number of songs converted at once, 1 to " +
               std::to_string(MAX_JOBS) + " (--jobs 4).";
      }
      if (given.rfind("--out-dir", 0) == 0) return "Bad value: " + given + ". --out-dir takes a folder's name (--out-dir t480).";
      // What is left are switches given a value: from "--quiet=1" the part before "=" is named.
      return "Bad value: " + given + ". " + given.substr(0, given.find('=')) + " takes no value.";
    case LineProblem::missing_value:
      return given + " needs a value: " + (given == "--jobs" ? "--jobs N, the songs converted at once." : given + " DIR, the folder the outputs go to.");
    case LineProblem::unknown_report:
      return "Unknown report: " + given +
             ". The reports: --report, --report=json, --report=notes, --report=timebases, --report=timebases-json; "
             "for example: zanto --report=json -t480 SONG.";
    case LineProblem::missing_input:
      // The example extends what was typed: after "--out-dir X" it reads "zanto --out-dir X
      // SONGS/".
      if (line.folder) return "No song or folder named. For example: zanto " + joined(line.args) + " SONGS/";
      if (line.report != ReportForm::none) return "The song is missing. For example: zanto " + joined(line.args) + " SONG";
      return "The input and output names are missing. For example: zanto " + joined(line.args) +
             (line.args.empty() ? "" : " ") + "SONG OUT";
    case LineProblem::missing_output:
      return "The output name is missing after " + given + ". To convert it: zanto " + joined(line.args) +
             " OUT (writes OUT.RCP or OUT.R36), or into a folder: zanto --out-dir DIR " + joined(line.args);
    case LineProblem::too_many_names:
      if (line.report != ReportForm::none) {
        // Dropping the last name turns "--report A B" into "zanto --report A".
        return std::string(report_name(line.report)) + " takes one song and writes nothing: zanto " +
               joined(without(line.args, line.names.back()));
      }
      return "Too many names: " + joined(line.names) +
             ". A conversion takes two, INPUT OUTPUT; to convert several songs, name an output folder: " +
             folder_command(line);
    case LineProblem::misplaced:
      // Long options start with "--", so this prefix matches just the -tN that check_form hands
      // over.
      if (given.rfind("-t", 0) == 0) {
        return given + " does not go with " + report_name(line.report) +
               ", which tries every timebase: zanto " + joined(without(line.args, given));
      }
      if (given.rfind("--report", 0) == 0) {
        return std::string(report_name(line.report)) +
               " does not go with --out-dir, which takes --report=json alone; for one song: zanto " +
               joined(without(without(line.args, "--out-dir"), line.out_dir));
      }
      return given + " goes with --out-dir alone, to convert songs into a folder: " + folder_command(line);
    case LineProblem::alone: return given + " takes nothing else: zanto " + given;
  }
  return {};
}

// Tells whether the old tool would have answered this line with its option message, and puts the
// argument to name in bad, which is untouched on false. It must be called with a real fault:
// LineProblem::none would reach the default case and return true.
bool old_tool_refusal(int argc, const char* const* argv, const LineError& error, std::string& bad) {
  // The old tool took two names after at most two options, the options first.
  if (argc >= 3 && argc <= 5) {
    // parse_option needs a Job to write to; this one is thrown away, as just the return value
    // counts.
    Job scratch = console_job();
    // The last two arguments are skipped as the names. For "--version -t480 A B", argc is 5 and
    // the loop looks at arguments 1 and 2; "--version" is refused at once and becomes bad.
    for (int i = 1; i < argc - 2; ++i) {
      if (parse_option(scratch, argv[i]) != 0) {
        bad = argv[i];
        return true;
      }
    }
  } else {
    return false;
  }
  // It would have taken the line; what is wrong now is a name that looks
  // like an option, told as the option message, or a name missing.
  switch (error.problem) {
    case LineProblem::missing_input:
    case LineProblem::missing_output:
    case LineProblem::too_many_names: return false;
    default: bad = error.given; return true;
  }
}

// Copies conversion settings alone; the caller sets job.input and job.output from line.names. The
// lookup result is not tested, as line.timebase is the default or a value timebase_option matched.
void apply_options(const CommandLine& line, Job& job) {
  timebase_of_ticks(line.timebase, job.timebase);
  job.no_expand = line.keep_repeats;
  job.mend = line.mend;
}

}  // namespace zanto
