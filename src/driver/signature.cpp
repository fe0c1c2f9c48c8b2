#include "driver/signature.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/messages.h"
#include "common/settings.h"
#include "common/timebases.h"
#include "platform/console.h"
#include "platform/files.h"
#include "song/song_format.h"

namespace zanto {

int check_signature(const std::string& name, int* declared) {
  bool not_regular = false;
  File f = file_open(name, OpenMode::read_only, &not_regular);
  if (!f.is_open()) {
    // A FIFO or a device is there but is no song: refused without waiting.
    console_err(not_regular ? msg::cannot_read_input : msg::not_found, name.c_str());
    return -1;
  }
  // The signature and, in the same read, the header up to its timebase's
  // high byte.
  uint8_t head[TIMEBASE_HIGH_OFFSET + 1];
  const long got = file_read(f, head, sizeof head);
  if (got < SIGNATURE_SIZE) {
    console_err(msg::cannot_read_input, name.c_str());
    return -1;
  }
  if (std::memcmp(head, SIGNATURE, SIGNATURE_SIZE) != 0) {
    console_message(msg::not_rcm);
    return -1;
  }
  if (declared) {
    *declared = got == static_cast<long>(sizeof head)
                    ? declared_timebase(head[TIMEBASE_LOW_OFFSET], head[TIMEBASE_HIGH_OFFSET])
                    : 48;
  }
  file_close(f);
  return 0;
}

int take_song_timebase(const std::string& name, int declared) {
  if (declared == 48) return 0;
  int16_t mul = 0, div_code = 0;
  if (timebase_ratio(declared, new_timebase(), mul, div_code)) {
    tb_mul = mul;
    tb_div_code = div_code;
    source_ticks = static_cast<int16_t>(declared);
    return 0;
  }
  const std::vector<int> reachable = reachable_timebases(declared);
  if (reachable.empty()) {
    console_err(msg::timebase_refused_none, name.c_str(), declared);
    return -1;
  }
  std::string options;
  for (int t : reachable) options += (options.empty() ? "-t" : " -t") + std::to_string(t);
  console_err(msg::timebase_refused, name.c_str(), declared, options.c_str());
  return -1;
}

}  // namespace zanto
