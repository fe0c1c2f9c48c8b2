#include "driver/report_run.h"

#include <cstdint>
#include <string>
#include <vector>

#include "api/conversion.h"
#include "common/banner.h"
#include "common/messages.h"
#include "common/report.h"
#include "driver/names.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "platform/console.h"
#include "timeline/compare.h"
#include "timeline/report.h"

namespace zanto {

int run_report(Job& job, ReportForm form, int argc, const char* const* argv) {
  if (argc < 3 || argc > 5) {
    print_usage(job);
    return 1;
  }
  if (parse_options(job, argv, 2, argc - 1) != 0) return 1;
  job.input = argv[argc - 1];
  resolve_input_name(job.input, job.is_r36);
  if (check_signature(job, job.input) != 0) return 1;
  HeapBytes song;
  load_input(job, song);
  // A reader of English is told the largest timebase a song too large fits at.
  if (console_english_err()) job.largest_fitting = largest_fitting;
  if (job.song.problem != SongBytes::Problem::none) {
    return fail(job, job.song.problem == SongBytes::Problem::no_memory ? msg::no_memory : msg::input_read_failure,
                job.input) != 0 ? 1 : 0;
  }

  // The conversion in memory, from the bytes just read: its progress is not
  // printed, a failure's message is.
  MemoryOptions options;
  options.name = job.input.c_str();
  options.timebase = job.timebase.ticks;
  options.keep_repeats = job.no_expand;
  Job conversion;
  HeapBytes converted;
  if (convert_in_memory(song.data, song.size, options, conversion, converted) != 0) {
    fail(job, conversion.failure.message, conversion.failure.file, conversion.failure.number);
    return 1;
  }

  SongComparison comparison =
      compare_songs(std::vector<uint8_t>(song.data, song.data + song.size),
                    std::vector<uint8_t>(converted.data, converted.data + converted.size), job.timebase.ticks);
  std::string text = form == ReportForm::text ? report_text(comparison)
                                              : report_json(comparison, form == ReportForm::notes);
  say_named(job, "%s", text);
  return 0;
}

}  // namespace zanto
