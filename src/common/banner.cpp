#include "common/banner.h"

#include "common/messages.h"
#include "common/report.h"
#include "platform/console.h"

namespace zanto {

void print_banner(Job& job) {
  say_line(job, "\n\nZANTO.EXE  Ver. 1.03");
  say_line(job, text::banner_line2);
  say_line(job, "C++ rebuild for today's systems");
}

void print_usage(Job& job) {
  if (job.log.to_console && console_english_out()) {
    say_line(job, "Usage: zanto {option} [input filename] [output filename]");
    say_line(job, "           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480");
    say_line(job, "                   -rn : keep same measures and repeats, not expanded");
    say_line(job, "Run `zanto --help` for more.");
    return;
  }
  say_line(job, text::usage_line1);
  say_line(job, "           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480");
  say_line(job, text::usage_line3);
}

}  // namespace zanto
