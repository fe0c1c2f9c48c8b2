#include "song/work_files.h"

#include <cstdio>

#include "platform/environment.h"

namespace zanto {

std::string tmp_prefix() { return env_tmp(); }

std::string header_work_path(const std::string& prefix) { return prefix + HEADER_WORK_FILE; }

std::string track_work_path(const std::string& prefix, int track, int stage) {
  char name[32];
  std::snprintf(name, sizeof name, "track%02d.%d$$", track, stage);
  return prefix + name;
}

}  // namespace zanto
