// Passes 2 and 3, run over every track when -rn is not given.
#pragma once

#include <string>

namespace zanto {

// Pass 2 over all tracks, read again from the input song, then pass 3.
int expand_song(const std::string& input);

}  // namespace zanto
