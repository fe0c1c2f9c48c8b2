// Pass 1: the input song cut into a header work file and one work file per
// track, with a measure end put before every same-measure event that comes
// inside an open measure.
#pragma once

#include <string>

namespace zanto {

// Sets declared_tracks and, on success, track_total; 0, or -1 after its message.
int split_song(const std::string& input);

}  // namespace zanto
