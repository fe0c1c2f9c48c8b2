// Work files: where they lie (the TMP prefix, joined without a separator),
// their names, and what this run knows of the ones it made.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/files.h"

namespace zanto {

inline constexpr char HEADER_WORK_FILE[] = "rcphdr.$$$";

// prefix + "rcphdr.$$$".
std::string header_work_path(const std::string& prefix);
// prefix + "track%02d.<stage>$$", stage 1 to 4.
std::string track_work_path(const std::string& prefix, int track, int stage);

// The work files of one run: which of them it made, and whether it holds the
// lock of their directory (it does unless told otherwise). Only with the lock
// is a regular file of this user at a work-file name taken for one left by a
// killed run and removed; without it the file may be another run's, and the
// creation fails instead.
struct WorkFiles {
  std::map<std::string, FileId> made;
  bool locked = true;
};

// How this run makes, reopens and removes them: driver/work_store.h.

}  // namespace zanto
