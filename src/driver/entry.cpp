#include "driver/entry.h"

#include <string>

#include "common/settings.h"
#include "convert/workspace.h"
#include "driver/banner.h"
#include "driver/long_options.h"
#include "driver/names.h"
#include "driver/options.h"
#include "driver/report_run.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "song/work_files.h"

namespace zanto {

namespace {

void reset_program_state() {
  forget_work_files();
  reset_settings();
  free_workspace();
  console_quiet(false);
}

int usage_error() {
  print_usage();
  return 1;
}

int run(int argc, const char* const* argv) {
  if (argc == 2) {
    if (int status = run_long_option(argv[1]); status >= 0) return status;
  }
  print_banner();
  if (argc < 3 || argc > 5) return usage_error();
  int first_name = argc - 2;
  if (parse_options(argv, 1, first_name) != 0) return 1;
  std::string input = argv[first_name];
  std::string output = argv[first_name + 1];
  resolve_input_name(input);
  make_output_name(output);
  console_names(input, output);
  int declared = 48;
  if (check_signature(input, &declared) != 0) return 1;
  if (take_song_timebase(input, declared) != 0) return 1;
  if (alloc_workspace() != 0) return 1;
  return run_passes_locked(input, output) == 0 ? 0 : 1;
}

}  // namespace

int zanto_main(int argc, const char* const* argv) {
  reset_program_state();
  // An ending signal removes the files of this run (the list the work files
  // and the output's temporary are put on) and ends the process.
  signals_guard();
  ReportForm report = argc >= 2 ? parse_report_option(argv[1]) : ReportForm::none;
  int status = report == ReportForm::none ? run(argc, argv) : run_report(report, argc, argv);
  signals_release();
  forget_work_files();
  free_workspace();
  return status;
}

}  // namespace zanto
