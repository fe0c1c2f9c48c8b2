#include "driver/report_run.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/banner.h"
#include "common/messages.h"
#include "common/report.h"
#include "common/timebases.h"
#include "engine/engine.h"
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
    return complain(job, job.song.problem == SongBytes::Problem::no_memory ? msg::no_memory : msg::input_read_failure,
                    job.input);
  }
  return 0;
}

// The conversion of the song just read to `timebase`, in memory, its progress
// not kept.
Request request_of(const Job& job, const HeapBytes& song, int timebase) {
  Request request;
  request.song = SongBytes{song.data, song.size, SongBytes::Problem::none};
  request.timebase = timebase;
  request.keep_repeats = job.no_expand;
  name_song(request, job.input.c_str(), job.is_r36 ? 36 : 18);
  return request;
}

}  // namespace

int run_report(Job& job, ReportForm form, int argc, const char* const* argv) {
  if (argc < 3 || argc > 5) {
    print_usage(job);
    return 1;
  }
  if (parse_options(job, argv, 2, argc - 1) != 0) return 1;
  HeapBytes song;
  if (read_input(job, argv[argc - 1], song) != 0) return 1;

  // The conversion in memory, from the bytes just read: its progress is not
  // printed, a failure's message is (to a reader of English with the largest
  // timebase a song too large fits at).
  const Request request = request_of(job, song, job.timebase.ticks);
  Conversion done = convert(request);
  if (!converted(done)) {
    job.failure = std::move(done.failure);
    if (console_err_speaks_english()) find_largest_fitting(job.failure, request);
    tell_failure(job);
    return 1;
  }

  SongComparison comparison =
      compare_songs(std::vector<uint8_t>(song.data, song.data + song.size),
                    std::vector<uint8_t>(done.song.data, done.song.data + done.song.size), job.timebase.ticks,
                    done.input_timebase);
  std::string text = form == ReportForm::text ? report_text(comparison)
                                              : report_json(comparison, form == ReportForm::notes);
  say_named(job, "%s", text);
  return 0;
}

int run_timebases(Job& job, ReportForm form, int argc, const char* const* argv) {
  if (argc < 3 || argc > 4) {
    print_usage(job);
    return 1;
  }
  // -rn alone: the table itself is of every timebase.
  if (argc == 4) {
    if (std::strcmp(argv[2], "-rn") != 0 && std::strcmp(argv[2], "-RN") != 0) {
      complain(job, msg::bad_option, argv[2]);
      print_usage(job);
      return 1;
    }
    job.no_expand = true;
  }
  HeapBytes song;
  if (read_input(job, argv[argc - 1], song) != 0) return 1;
  const std::vector<uint8_t> input(song.data, song.data + song.size);
  const int input_timebase = song_timebase(song.data, song.size);

  std::vector<TimebaseTrial> trials;
  std::vector<Failure> failures;
  int largest_fitting = 0;
  for (int ticks : reachable_timebases(input_timebase)) {
    Conversion done = convert(request_of(job, song, ticks));
    TimebaseTrial trial;
    trial.timebase = ticks;
    trial.converted = converted(done);
    if (trial.converted) {
      trial.song.assign(done.song.data, done.song.data + done.song.size);
      largest_fitting = ticks;
    }
    trials.push_back(std::move(trial));
    failures.push_back(std::move(done.failure));
  }
  // Why a timebase does not fit, in English, with the largest that does
  // where the message advises one: every timebase was tried, so no search.
  for (size_t k = 0; k < trials.size(); ++k) {
    if (trials[k].converted) continue;
    failures[k].largest = largest_fitting;
    trials[k].why = failure_english(failures[k]);
  }
  std::string text = form == ReportForm::timebases
                         ? timebases_text(input, input_timebase, trials)
                         : timebases_json(input, input_timebase, trials);
  say_named(job, "%s", text);
  return 0;
}

}  // namespace zanto
