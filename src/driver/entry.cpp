#include "driver/entry.h"

#include <new>
#include <string>

#include "api/conversion.h"
#include "common/banner.h"
#include "common/job.h"
#include "common/messages.h"
#include "common/report.h"
#include "convert/workspace.h"
#include "driver/batch.h"
#include "driver/batch_args.h"
#include "driver/long_options.h"
#include "driver/names.h"
#include "driver/options.h"
#include "driver/report_run.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "platform/console.h"
#include "platform/signals.h"

namespace zanto {

namespace {

int usage_error(Job& job) {
  print_usage(job);
  return 1;
}

int run(Job& job, int argc, const char* const* argv) {
  if (argc == 2) {
    if (int status = run_long_option(argv[1]); status >= 0) return status;
  }
  print_banner(job);
  if (argc < 3 || argc > 5 + mend_options(argc, argv)) return usage_error(job);
  int first_name = argc - 2;
  if (parse_options(job, argv, 1, first_name) != 0) return 1;
  job.input = argv[first_name];
  job.output = argv[first_name + 1];
  resolve_input_name(job.input, job.is_r36);
  make_output_name(job.output, job.is_r36);
  if (check_signature(job, job.input) != 0) return 1;
  Workspace w;
  if (alloc_workspace(job, w) != 0) return 1;
  // A reader of English is told the largest timebase a song too large fits at.
  if (console_err_speaks_english()) job.largest_fitting = largest_fitting;
  return run_passes_locked(job, w) == 0 ? 0 : 1;
}

}  // namespace

int zanto_main(int argc, const char* const* argv) {
  // An ending signal removes the files of this run (the list the work files
  // and the output's temporary are put on) and ends the process.
  doomed_clear();
  signals_guard();
  int status = 1;
  try {
    Job job;
    ReportForm report = argc >= 2 ? parse_report_option(argv[1]) : ReportForm::none;
    if (is_batch_form(argc, argv)) {
      status = run_batch(argc, argv);
    } else if (report == ReportForm::none) {
      status = run(job, argc, argv);
    } else if (report == ReportForm::timebases || report == ReportForm::timebases_json) {
      status = run_timebases(job, report, argc, argv);
    } else {
      status = run_report(job, report, argc, argv);
    }
  } catch (const std::bad_alloc&) {
    // The files of this run go, as after an ending signal; the run ends as
    // any run that ran out of memory.
    doomed_remove_all();
    Job job;
    fail(job, msg::no_memory);
    status = 1;
  }
  signals_release();
  doomed_clear();
  return status;
}

}  // namespace zanto
