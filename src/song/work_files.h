// Work files: where they lie (the TMP prefix, joined without a separator),
// their names, and the track-length rewrite shared by passes 3 and 4.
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

// Writes the low 16 bits of `count`, little-endian, over bytes 0 and 1 of a
// finished track work file; 0, or -1 after its message.
int rewrite_track_length(File& f, uint32_t count);

}  // namespace zanto
