#include "driver/entry.h"

#include <cstring>
#include <new>
#include <string>

#include "common/banner.h"
#include "common/job.h"
#include "common/messages.h"
#include "common/speak.h"
#include "convert/workspace.h"
#include "driver/batch.h"
#include "driver/console_job.h"
#include "driver/long_options.h"
#include "driver/midi_run.h"
#include "driver/names.h"
#include "driver/options.h"
#include "driver/report_run.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "platform/console.h"
#include "platform/signals.h"

namespace zanto {

namespace {

int run(Job& job, const CommandLine& line) {
  apply_options(line, job);
  job.input = line.names[0];
  job.output = line.names[1];
  resolve_input_name(job.input, job.is_r36);
  make_output_name(job.output, job.is_r36);
  if (check_signature(job, job.input) != 0) return 1;
  Workspace w;
  if (alloc_workspace(job, w) != 0) {
    show_failure(job);
    return 1;
  }
  return convert_locked(job, w) == 0 ? 0 : 1;
}

// A command line of the single form that is not one: the banner (not before
// a report, which prints none), what is wrong, the usage. A reader of English is told what is missing and the
// command that would work; the others get what the old tool printed.
int refuse_line(Job& job, int argc, const char* const* argv, const LineError& error, const CommandLine& line) {
  if (line.report == ReportForm::none) print_console_banner(job);
  if (argc > 1 && console_err_speaks_english()) {
    console_err("\n%s\n", line_error_english(error, line).c_str());
  } else if (std::string bad; old_tool_refusal(argc, argv, error, bad)) {
    complain(job, msg::bad_option, bad);
  }
  print_usage(job);
  return 1;
}

}  // namespace

int zanto_main(int argc, const char* const* argv) {
  // An ending signal removes the files of this run (the list the work files
  // and the output's temporary are put on) and ends the process.
  doomed_clear();
  signals_guard();
  int status = 1;
  try {
    Job job = console_job();
    CommandLine line;
    const LineError error = parse_command_line(argc, argv, line);
    if (argc == 2 && (status = run_long_option(argv[1])) >= 0) {
      // --help or --version
    } else if (line.folder) {
      // The folder form is new: it has no old bytes to keep for scripts.
      console_follow_reader();
      status = run_batch(argc, argv);
    } else if (error.problem != LineProblem::none) {
      status = refuse_line(job, argc, argv, error, line);
    } else if (line.midi) {
      status = run_midi(job, line);
    } else if (line.report == ReportForm::none) {
      print_console_banner(job);
      status = run(job, line);
    } else if (line.report == ReportForm::timebases || line.report == ReportForm::timebases_json) {
      status = run_timebases(job, line);
    } else {
      status = run_report(job, line);
    }
  } catch (const std::bad_alloc&) {
    // The files of this run go, as after an ending signal; the run ends as
    // any run that ran out of memory.
    doomed_remove_all();
    Job job = console_job();
    complain(job, msg::no_memory);
    status = 1;
  }
  signals_release();
  doomed_clear();
  return status;
}

}  // namespace zanto
