// Pass 2: every same-measure event replaced by a copy of the measure it names,
// read back by seeking in the track's pass-1 work file.
#pragma once

#include <string>

#include "song/track_io.h"

namespace zanto {

// Expands track t, read from `input` (standing at its track header), into its
// pass-2 work file, built in memory; 0, or -1 after its message.
int expand_same_measures(BlockReader& input, const std::string& input_name, int track);

}  // namespace zanto
