#include "driver/report_run.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/banner.h"
#include "common/json.h"
#include "common/messages.h"
#include "common/speak.h"
#include "common/timebases.h"
#include "driver/console_job.h"
#include "driver/names.h"
#include "driver/signature.h"
#include "driver/stages.h"
#include "engine/engine.h"
#include "engine/mend.h"
#include "platform/console.h"
#include "timeline/compare.h"
#include "timeline/report.h"

namespace zanto {

namespace {

// A report's text, or a piece of it, on standard output as it stands.
void say_report(Job& job, std::string text) { say_pieces(job, false, {ConsolePiece{std::move(text), false}}); }

// The name of a failure that ends a report run, as the JSON gives it.
const char* failure_code(msg::Id message) {
  struct Code {
    msg::Id message;
    const char* name;
  };
  static const Code codes[] = {
      {msg::not_found, "not_found"},
      {msg::cannot_read_input, "cannot_read"},
      {msg::input_read_failure, "cannot_read"},
      {msg::input_read_failure_sts, "cannot_read"},
      {msg::not_rcm, "not_a_song"},
      {msg::no_memory, "no_memory"},
      {msg::no_memory_short, "no_memory"},
      {msg::too_many_events, "too_many_events"},
      {msg::track_too_large, "track_too_large"},
      {msg::timebase_refused, "timebase_refused"},
      {msg::timebase_refused_none, "timebase_refused"},
  };
  for (const Code& c : codes) {
    if (c.message == message) return c.name;
  }
  return "failed";
}

// The input named last on the command line, resolved, checked and read
// into `song`; 0, or -1 after the message.
int read_input(Job& job, const char* name, HeapBytes& song) {
  job.input = name;
  resolve_input_name(job.input, job.is_r36);
  if (check_signature(job, job.input) != 0) return -1;
  load_input(job, song);
  if (const msg::Id message = load_failure(job)) {
    return complain(job, message, job.input);
  }
  return 0;
}

// A report run that failed after its message: a program reading the JSON
// gets one object too, with the failure's code and English. Answers 1.
int refused(Job& job, bool json) {
  if (json) {
    say_named(job, "%s\n", "{\"input\":" + json_string(job.input) + ",\"status\":\"failed\",\"code\":\"" +
                               failure_code(job.failure.message) + "\",\"message\":" +
                               json_string(failure_english(job.failure)) + "}");
  }
  return 1;
}

// The conversion of the song just read to `timebase`, in memory, its progress
// not kept.
Request request_of(const Job& job, const uint8_t* song, size_t size, int timebase) {
  Request request;
  request.song = SongBytes{song, size, SongBytes::Problem::none};
  request.timebase = timebase;
  request.keep_repeats = job.no_expand;
  request.mend = job.mend;
  name_song(request, job.input.c_str(), job.is_r36 ? 36 : 18);
  return request;
}

}  // namespace

int run_report(Job& job, const CommandLine& line) {
  apply_options(line, job);
  const bool json = line.report == ReportForm::json || line.report == ReportForm::notes;
  HeapBytes song;
  if (read_input(job, line.names[0].c_str(), song) != 0) return refused(job, json);

  // The conversion in memory, from the bytes just read: its progress is not
  // printed, a failure's message is; a reader at a terminal, and the JSON,
  // are told the largest timebase a song too large fits at.
  const Request request = request_of(job, song.data, song.size, job.timebase.ticks);
  Conversion done = convert(request);
  if (!converted(done)) {
    job.failure = std::move(done.failure);
    if (json || console_err_speaks_english() || console_err_japanese_terminal()) {
      find_largest_fitting(job.failure, request);
    }
    show_failure(job);
    return refused(job, json);
  }

  // The comparison reads both songs where they lie. A JSON report is
  // printed as it is written, each track's note list as soon as its track is
  // compared: its peak is the comparison's, not the report's.
  const std::span<const uint8_t> input(song.data, song.size), output(done.song.data, done.song.size);
  // A mended conversion names what it mended: the changes of the unmended one.
  SongComparison unmended;
  if (request.mend) unmended = comparison_unmended(request, input);
  const SongComparison* from = request.mend ? &unmended : nullptr;
  if (line.report == ReportForm::text) {
    say_report(job, report_text(compare_songs(input, output, job.timebase.ticks, done.input_timebase), from));
    return 0;
  }
  ReportOut out;
  out.give = [&job](const std::string& piece) { say_report(job, piece); };
  if (line.report == ReportForm::notes) {
    compare_writing_notes(out, input, output, job.timebase.ticks, done.input_timebase, from);
  } else {
    write_report_json(out, compare_songs(input, output, job.timebase.ticks, done.input_timebase), from);
  }
  return 0;
}

int run_timebases(Job& job, const CommandLine& line) {
  // -rn alone: the table itself is of every timebase.
  const bool json = line.report == ReportForm::timebases_json;
  job.no_expand = line.keep_repeats;
  HeapBytes song;
  if (read_input(job, line.names[0].c_str(), song) != 0) return refused(job, json);
  const int input_timebase = song_timebase(song.data, song.size);
  const std::span<const uint8_t> input(song.data, song.size);

  // One converted song at a time: each compared as soon as it is made, and
  // only its size and verdict kept.
  std::vector<TimebaseTrial> trials;
  std::vector<Failure> failures;
  int largest_fitting = 0;
  for (int ticks : reachable_timebases(input_timebase)) {
    Conversion done = convert(request_of(job, input.data(), input.size(), ticks));
    TimebaseTrial trial;
    trial.timebase = ticks;
    if (converted(done)) {
      trial = converted_trial(input, input_timebase, ticks, {done.song.data, done.song.size});
      done.song.clear();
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
  say_report(job, !json ? timebases_text(input_timebase, trials) : timebases_json(input_timebase, trials));
  return 0;
}

}  // namespace zanto
