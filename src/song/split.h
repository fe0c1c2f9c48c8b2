// Pass 1: the input song cut into a header item and one item per track, with
// a measure end put before every same-measure event that comes inside an
// open measure.
#pragma once

#include "common/job.h"
#include "song/track_store.h"

namespace zanto {

// Reads job.song; sets job.declared_tracks and, on success, job.track_total;
// `spares` keeps its block from track to track. 0, or -1 after its message.
int split_song(Job& job, TrackStore& store, HeapSpares& spares);

}  // namespace zanto
