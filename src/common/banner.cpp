#include "common/banner.h"

#include "common/messages.h"
#include "common/report.h"
#include "platform/console.h"

namespace zanto {

void print_banner(Job& job) {
  say_line(job, "\n\nZANTO.EXE  Ver. 1.03");
  // A terminal that shows neither Shift-JIS nor UTF-8 gets the half-width
  // katakana in ASCII letters.
  say_line(job, job.log.to_console && console_out_plain() ? "RECOMPOSER98 (RCP R36) FILE TIMEBASE CONVERTER"
                                                          : msg::banner_line2);
  say_line(job, "C++ rebuild for today's systems");
}

void print_usage(Job& job) {
  if (job.log.to_console && console_english_out()) {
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

}  // namespace zanto
