#include "driver/signature.h"

#include <cstring>

#include "common/messages.h"
#include "common/speak.h"
#include "driver/console_job.h"
#include "platform/files.h"
#include "song/song_format.h"

namespace zanto {

int check_signature(Job& job, const std::string& name) {
  bool not_regular = false;
  File f = file_open(name, OpenMode::read_only, &not_regular);
  if (!f.is_open()) {
    // A FIFO or a device is there but is no song: refused without waiting.
    return complain(job, not_regular ? msg::cannot_read_input : msg::not_found, name);
  }
  char signature[SIGNATURE_SIZE];
  if (file_read(f, signature, SIGNATURE_SIZE) != SIGNATURE_SIZE) {
    return complain(job, msg::cannot_read_input, name);
  }
  if (std::memcmp(signature, SIGNATURE, SIGNATURE_SIZE) != 0) {
    return complain(job, msg::not_rcm, name);
  }
  file_close(f);
  return 0;
}

}  // namespace zanto
