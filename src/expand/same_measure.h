// Pass 2: every same-measure event replaced by a copy of the measure it names,
// read back by seeking in the track's pass-1 item.
#pragma once

#include "common/job.h"
#include "song/track_io.h"
#include "song/track_store.h"

namespace zanto {

// Expands track t, read from `input` (standing at its track header), into its
// pass-2 item, built in memory; 0, or -1 after its message.
int expand_same_measures(Job& job, TrackStore& store, HeapSpares& spares, BlockReader& input, int track);

}  // namespace zanto
