/*
 * Connects a job to the console and picks the wording for whoever reads each stream. Usage lines
 * go out through the job, while failures go to standard error, unless the job has no console and
 * they are logged. A refusal runs through complain, which records the failure first and then shows
 * it.
 */
#include "driver/console_job.h"

#include "common/banner.h"
#include "common/messages.h"
#include "common/speak.h"
#include "platform/console.h"

namespace zanto {

// Has the shape of job.log.console, which console_job sets to it.
void console_write(bool err, const std::vector<ConsolePiece>& pieces) {
  if (err) console_put_err(pieces);
  else console_put_out(pieces);
}

void print_console_banner(Job& job) { print_banner(job, job.log.console && console_out_plain()); }

void print_usage(Job& job) {
  // A job without a console takes the other branch, whatever the reader's language.
  if (job.log.console && console_english_out()) {
    say_line(job, "Usage: zanto {option} INPUT OUTPUT   (both names are needed; options anywhere)");
    say_line(job, "           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480");
    say_line(job, "                   -rn : keep same measures and repeats, not expanded");
    say_line(job, "Run `zanto --help` for more.");
    return;
  }
  say_line(job, msg::usage_line1);
  say_line(job, "           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480");
  say_line(job, msg::usage_line3);
}

void show_failure(Job& job) {
  // A job that recorded no failure prints nothing.
  if (job.failure.message == msg::none) return;
  if (!job.log.console) {
    log_failure(job);
  } else if (console_err_speaks_english()) {
    console_put_err({ConsolePiece{"\n", true}, ConsolePiece{failure_english(job.failure), false},
                     ConsolePiece{"\n", true}});
  } else {
    std::vector<ConsolePiece> pieces = failure_pieces(job.failure);
    // A Japanese reader at a terminal is told the fix too, as the English tells it.
    if (console_err_japanese_terminal()) {
      // The fix is added behind the failure's own pieces, so both go out in one call.
      for (ConsolePiece& p : failure_japanese_fix(job.failure)) pieces.push_back(std::move(p));
    }
    console_put_err(pieces);
  }
}

int complain(Job& job, msg::Id message, const std::string& file, long number) {
  // Must come before show_failure, which reads job.failure and would otherwise show nothing or an
  // older failure.
  fail(job, message, file, number);
  show_failure(job);
  return -1;
}

}  // namespace zanto
