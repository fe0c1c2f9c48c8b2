#include "driver/report_run.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/settings.h"
#include "convert/workspace.h"
#include "driver/banner.h"
#include "driver/names.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/replace.h"
#include "platform/signals.h"
#include "song/work_files.h"
#include "timeline/compare.h"
#include "timeline/report.h"

namespace zanto {

namespace {

// The temporary song lies among the work files, under a name of its own.
constexpr char REPORT_SONG_PREFIX[] = "zanto-report-";

// The whole file into `bytes`; 0, or -1 when it cannot be opened or read.
int read_whole(const std::string& path, std::vector<uint8_t>& bytes) {
  File f = file_open(path, OpenMode::read_only);
  if (!f.is_open()) return -1;
  std::vector<uint8_t> chunk(FILE_BUFFER_SIZE);
  for (;;) {
    long got = file_read(f, chunk.data(), FILE_BUFFER_SIZE);
    if (got < 0) return -1;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    if (got < FILE_BUFFER_SIZE) break;
  }
  return file_close(f);
}

// Converts `input` into a fresh temporary of this run and reads it back; the
// temporary is gone when this returns. 0, or -1 after the message.
int convert_to_memory(const std::string& input, std::vector<uint8_t>& converted) {
  std::string temp;
  // Listed at once, so that an ending signal removes it with the work files.
  signals_hold();
  File made = file_create_private(tmp_prefix() + REPORT_SONG_PREFIX, temp);
  if (made.is_open()) doomed_add(temp);
  signals_resume();
  if (!made.is_open()) {
    console_message(msg::tmp_cannot_create);
    return -1;
  }
  // Closed at once: the assembly replaces it with the finished song.
  file_close(made);
  console_names(input, temp);
  console_quiet(true);
  int status = run_passes_locked(input, temp);
  console_quiet(false);
  if (status == 0 && read_whole(temp, converted) != 0) {
    console_message(msg::tmp_read_failure);
    status = -1;
  }
  file_remove(temp);
  doomed_drop(temp);
  return status;
}

}  // namespace

int run_report(ReportForm form, int argc, const char* const* argv) {
  if (argc < 3 || argc > 5) {
    print_usage();
    return 1;
  }
  if (parse_options(argv, 2, argc - 1) != 0) return 1;
  std::string input = argv[argc - 1];
  resolve_input_name(input);
  console_names(input, input);
  if (check_signature(input) != 0) return 1;
  std::vector<uint8_t> song;
  if (read_whole(input, song) != 0) {
    console_err(msg::input_read_failure, input.c_str());
    return 1;
  }
  if (alloc_workspace() != 0) return 1;
  std::vector<uint8_t> converted;
  if (convert_to_memory(input, converted) != 0) return 1;

  SongComparison comparison = compare_songs(song, converted, new_timebase());
  std::string text = form == ReportForm::text ? report_text(comparison)
                                              : report_json(comparison, form == ReportForm::notes);
  console_out("%s", text.c_str());
  return 0;
}

}  // namespace zanto
