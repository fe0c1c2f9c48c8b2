// Passes 2 and 3, run over every track when -rn is not given.
#pragma once

#include "common/job.h"
#include "song/track_store.h"

namespace zanto {

// Pass 2 over all tracks, read again from the song's bytes, then pass 3;
// `spares` keeps their blocks from track to track.
int expand_song(Job& job, TrackStore& store, HeapSpares& spares);

}  // namespace zanto
