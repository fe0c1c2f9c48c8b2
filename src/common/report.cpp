#include "common/report.h"

#include "platform/console.h"

namespace zanto {

int fail(const char* message) {
  console_message(message);
  return -1;
}

int fail_named(const char* message, const std::string& name) {
  console_err(message, name.c_str());
  return -1;
}

void progress_tag(int track) {
  if (track == 19) console_out("\n");
  console_out("T%02d ", track);
}

}  // namespace zanto
