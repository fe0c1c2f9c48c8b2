#include "driver/report_run.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/conversion.h"
#include "common/banner.h"
#include "common/english.h"
#include "common/messages.h"
#include "common/report.h"
#include "common/timebases.h"
#include "driver/names.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "platform/console.h"
#include "timeline/compare.h"
#include "timeline/report.h"

namespace zanto {

namespace {

// The input named last on the command line, resolved, checked and read
// into `song`; 0, or -1 after the message.
int read_input(Job& job, const char* name, HeapBytes& song) {
  job.input = name;
  resolve_input_name(job.input, job.is_r36);
  if (check_signature(job, job.input) != 0) return -1;
  load_input(job, song);
  if (job.song.problem != SongBytes::Problem::none) {
    fail(job, job.song.problem == SongBytes::Problem::no_memory ? msg::no_memory : msg::input_read_failure, job.input);
    return -1;
  }
  return 0;
}

}  // namespace

int run_report(Job& job, ReportForm form, int argc, const char* const* argv) {
  if (argc < 3 || argc > 5 + mend_options(argc, argv)) {
    print_usage(job);
    return 1;
  }
  if (parse_options(job, argv, 2, argc - 1) != 0) return 1;
  HeapBytes song;
  if (read_input(job, argv[argc - 1], song) != 0) return 1;
  // A reader of English is told the largest timebase a song too large fits at.
  if (console_err_speaks_english()) job.largest_fitting = largest_fitting;

  // The conversion in memory, from the bytes just read: its progress is not
  // printed, a failure's message is.
  const MemoryOptions options = memory_options(job, job.timebase.ticks);
  Job conversion;
  HeapBytes converted;
  if (convert_in_memory(song.data, song.size, options, conversion, converted) != 0) {
    fail(job, conversion.failure.message, conversion.failure.file, conversion.failure.number);
    return 1;
  }

  const std::vector<uint8_t> input(song.data, song.data + song.size);
  SongComparison comparison =
      compare_songs(input, std::vector<uint8_t>(converted.data, converted.data + converted.size),
                    job.timebase.ticks, conversion.input_timebase);
  // A mended conversion names what it mended: the changes of the same song
  // converted without --mend.
  SongComparison plain;
  if (job.mend) {
    MemoryOptions unmended = options;
    unmended.mend = false;
    Job without;
    HeapBytes plain_song;
    if (convert_in_memory(song.data, song.size, unmended, without, plain_song) == 0) {
      plain = compare_songs(input, std::vector<uint8_t>(plain_song.data, plain_song.data + plain_song.size),
                            job.timebase.ticks, without.input_timebase);
    }
  }
  const SongComparison* mended_from = job.mend ? &plain : nullptr;
  std::string text = form == ReportForm::text ? report_text(comparison, mended_from)
                                              : report_json(comparison, form == ReportForm::notes, mended_from);
  say_named(job, "%s", text);
  return 0;
}

int run_timebases(Job& job, ReportForm form, int argc, const char* const* argv) {
  // -rn and --mend alone: the table itself is of every timebase.
  if (argc < 3 || argc > 4 + mend_options(argc, argv)) {
    print_usage(job);
    return 1;
  }
  for (int i = 2; i < argc - 1; ++i) {
    if (std::strcmp(argv[i], "-rn") == 0 || std::strcmp(argv[i], "-RN") == 0) {
      job.no_expand = true;
    } else if (std::strcmp(argv[i], "--mend") == 0) {
      job.mend = true;
    } else {
      fail(job, msg::bad_option, argv[i]);
      print_usage(job);
      return 1;
    }
  }
  HeapBytes song;
  if (read_input(job, argv[argc - 1], song) != 0) return 1;
  const std::vector<uint8_t> input(song.data, song.data + song.size);
  const int input_timebase = song_timebase(song.data, song.size);

  std::vector<TimebaseTrial> trials;
  std::vector<Failure> failures;
  int largest_fitting = 0;
  for (int ticks : reachable_timebases(input_timebase)) {
    const MemoryOptions options = memory_options(job, ticks);
    Job conversion;
    HeapBytes converted;
    TimebaseTrial trial;
    trial.timebase = ticks;
    trial.converted = convert_in_memory(song.data, song.size, options, conversion, converted) == 0;
    if (trial.converted) {
      trial.song.assign(converted.data, converted.data + converted.size);
      largest_fitting = ticks;
    }
    trials.push_back(std::move(trial));
    failures.push_back(conversion.failure);
  }
  // Why a timebase does not fit, in English, with the largest that does
  // where the message advises one.
  for (size_t k = 0; k < trials.size(); ++k) {
    if (trials[k].converted) continue;
    const Failure& f = failures[k];
    trials[k].why = english_fill_largest(english_message(f.message, f.file, f.number), largest_fitting);
  }
  std::string text = form == ReportForm::timebases
                         ? timebases_text(input, input_timebase, trials)
                         : timebases_json(input, input_timebase, trials);
  say_named(job, "%s", text);
  return 0;
}

}  // namespace zanto
