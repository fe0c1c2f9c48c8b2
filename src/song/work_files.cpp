/*
 * Builds work-file names by plain joining and overwrites the two-byte length at the start of a
 * track's file, reporting a failed step on the console.
 */
#include "song/work_files.h"

#include <cstdio>

#include "common/messages.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace zanto {

std::string tmp_prefix() { return env_tmp(); }

std::string header_work_path(const std::string& prefix) { return prefix + HEADER_WORK_FILE; }

std::string track_work_path(const std::string& prefix, int track, int stage) {
  char name[32];
  std::snprintf(name, sizeof name, "track%02d.%d$$", track, stage);
  return prefix + name;
}

int rewrite_track_length(File& f, uint32_t count) {
  if (file_flush(f) != 0) {
    console_message(msg::tmp_write_failure);
    return -1;
  }
  if (file_seek(f, 0) != 0) {
    console_message(msg::tmp_seek_error);
    return -1;
  }
  // Low byte first: 300 (0x012C) becomes 2C 01. A count above 65535 keeps only its low 16 bits.
  uint8_t length[2] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>((count >> 8) & 0xFF)};
  if (file_write(f, length, 2) != 2) {
    console_message(msg::tmp_write_failure);
    return -1;
  }
  return 0;
}

}  // namespace zanto
