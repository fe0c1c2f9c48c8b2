/*
 * Prints the fixed console texts: a banner, and a usage text in English or from the message table,
 * as console_english_out() decides.
 */
#include "driver/banner.h"

#include "common/messages.h"
#include "platform/console.h"

namespace zanto {

void print_banner() {
  console_line("\n\nZANTO.EXE  Ver. 1.03");
  console_line(msg::banner_line2);
  console_line("C++ rebuild for today's systems");
}

void print_usage() {
  if (console_english_out()) {
    console_line("Usage: zanto {option} [input filename] [output filename]");
    // The usage below repeats this literal, so a change to the list belongs in both branches.
    console_line("           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480");
    console_line("                   -rn : keep same measures and repeats, not expanded");
    console_line("Run `zanto --help` for more.");
    return;
  }
  console_line(msg::usage_line1);
  console_line("           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480");
  console_line(msg::usage_line3);
}

}  // namespace zanto
