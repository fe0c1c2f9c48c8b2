#include "driver/entry.h"

#include <string>

#include "convert/convert.h"
#include "convert/workspace.h"
#include "driver/banner.h"
#include "driver/cleanup.h"
#include "common/messages.h"
#include "driver/long_options.h"
#include "driver/names.h"
#include "driver/options.h"
#include "common/settings.h"
#include "driver/signature.h"
#include "expand/expand.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/paths.h"
#include "song/assemble.h"
#include "song/split.h"
#include "song/work_files.h"

namespace zanto {

namespace {

void reset_program_state() {
  reset_settings();
  free_workspace();
}

int usage_error() {
  print_usage();
  return 1;
}

int option_error() {
  console_message(msg::bad_option);
  return usage_error();
}

// The directory the work files lie in: TMP when it ends with a separator, else the
// directory of the joined name (empty: the current directory).
std::string work_directory() {
  NameParts parts = split_name(header_work_path(tmp_prefix()));
  return parts.drive + parts.dir;
}

// Stages 4 to 8; -1 when one failed after printing its message.
int run_passes(const std::string& input, const std::string& output) {
  if (split_song(input) != 0) return -1;
  if (no_expand == 1) {
    console_line("\npass2 nothing");
    console_line("pass3 nothing");
  } else if (expand_song(input) != 0) {
    return -1;
  }
  if (convert_timebase() != 0) return -1;
  if (assemble_song(output) != 0) return -1;
  if (patch_header(output) != 0) return -1;
  return 0;
}

int run(int argc, const char* const* argv) {
  if (argc == 2) {
    if (int status = run_long_option(argv[1]); status >= 0) return status;
  }
  print_banner();
  if (argc < 3 || argc > 5) return usage_error();
  int first_name = argc - 2;
  for (int i = 1; i < first_name; ++i) {
    if (parse_option(argv[i]) != 0) return option_error();
  }
  std::string input = argv[first_name];
  std::string output = argv[first_name + 1];
  resolve_input_name(input);
  make_output_name(output);
  if (check_signature(input) != 0) return 1;
  if (alloc_workspace() != 0) return 1;
  // Work-file names are fixed, so runs sharing a work directory take turns;
  // the lock is held until the last work file of this run is gone.
  DirLock lock = dir_lock(work_directory());
  int status = 0;
  if (run_passes(input, output) != 0) {
    remove_work_files();
    status = 1;
  }
  dir_unlock(lock);
  return status;
}

}  // namespace

int zanto_main(int argc, const char* const* argv) {
  reset_program_state();
  int status = run(argc, argv);
  free_workspace();
  return status;
}

}  // namespace zanto
