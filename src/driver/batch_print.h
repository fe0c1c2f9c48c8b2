// What the folder form prints, in the reader's language on every stream (see
// console_follow_reader): a line for each song that failed or was skipped
// (standard error; with -q the skipped are left out), the progress line
// (standard error, on a terminal only, not with -q), a JSON line for each
// song with --report=json (standard output) and the closing summary, which
// names the output folder.
#pragma once

#include <chrono>
#include <string>

#include "driver/song_work.h"

namespace zanto {

struct BatchCounts {
  long converted = 0;
  long skipped = 0;
  long failed = 0;
  long found = 0;       // songs the walk has given so far
  bool walking = true;  // more may be found
  bool stopped = false;   // a signal stopped the run
  long not_started = 0;   // songs found that a stopped run did not start
};

struct ProgressLine {
  bool on = false;  // standard error is a terminal, and no -q
  bool quiet = false;
  std::string out_dir;
  bool drawn = false;
  std::chrono::steady_clock::time_point start, last;
};

ProgressLine progress_start(const BatchArgs& args);
// Redraws the line in place, at most a few times a second unless `now_too`.
void progress_draw(ProgressLine& p, const BatchCounts& counts, bool now_too = false);
// Takes the line away, so that the next text starts on a clean line.
void progress_clear(ProgressLine& p);

// "NAME: REASON" for a song that was not converted; a reason that names the
// song itself stands alone.
void print_song_line(ProgressLine& p, const SongResult& r);
// The song as one line of JSON on standard output. A name that is not UTF-8
// is given readable (each byte that is not part of a character as U+FFFD)
// and, beside it, byte for byte ("input_bytes", "output_bytes": hexadecimal).
void print_json_line(const SongResult& r);
// "N converted, N skipped, N failed in T s, outputs in DIR" (after a signal:
// "N converted, N skipped, N failed, N not started in T s, outputs in DIR"),
// on standard output, or on standard error when standard output carries JSON.
void print_summary(ProgressLine& p, const BatchCounts& counts, bool json);

}  // namespace zanto
