// Work files: where they lie (the TMP prefix, joined without a separator),
// and their names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace zanto {

inline constexpr char HEADER_WORK_FILE[] = "rcphdr.$$$";

// The TMP prefix, read afresh.
std::string tmp_prefix();
// prefix + "rcphdr.$$$".
std::string header_work_path(const std::string& prefix);
// prefix + "track%02d.<stage>$$", stage 1 to 4.
std::string track_work_path(const std::string& prefix, int track, int stage);

}  // namespace zanto
