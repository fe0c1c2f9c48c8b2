#include "driver/signature.h"

#include <cstring>

#include "common/messages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "song/song_format.h"

namespace zanto {

int check_signature(const std::string& name) {
  bool not_regular = false;
  File f = file_open(name, OpenMode::read_only, &not_regular);
  if (!f.is_open()) {
    // A FIFO or a device is there but is no song: refused without waiting.
    console_err(not_regular ? msg::cannot_read_input : msg::not_found, name.c_str());
    return -1;
  }
  char signature[SIGNATURE_SIZE];
  if (file_read(f, signature, SIGNATURE_SIZE) != SIGNATURE_SIZE) {
    console_err(msg::cannot_read_input, name.c_str());
    return -1;
  }
  if (std::memcmp(signature, SIGNATURE, SIGNATURE_SIZE) != 0) {
    console_message(msg::not_rcm);
    return -1;
  }
  file_close(f);
  return 0;
}

}  // namespace zanto
