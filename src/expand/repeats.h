// Pass 3: every repeat bracket replaced by its block, written as many times as
// its count says. The track is built whole in memory and the copies made
// there, then written to its work file in one call.
#pragma once

#include "common/job.h"
#include "song/track_store.h"

namespace zanto {

// Expands the repeats of track t from its pass-2 into its pass-3 item.
int expand_repeats(Job& job, TrackStore& store, HeapSpares& spares, int track);

}  // namespace zanto
