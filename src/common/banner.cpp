/*
 * Sends the three banner lines through say_line, in order; `plain` changes the second line only.
 */
#include "common/banner.h"

#include "common/messages.h"
#include "common/speak.h"

namespace zanto {

void print_banner(Job& job, bool plain) {
  say_line(job, "\n\nZANTO.EXE  Ver. 1.03");
  say_line(job, plain ? "RECOMPOSER98 (RCP R36) FILE TIMEBASE CONVERTER" : msg::banner_line2);
  say_line(job, "C++ rebuild for today's systems");
}

}  // namespace zanto
