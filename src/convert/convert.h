// Pass 4: every track loaded into the workspace with its times scaled to the
// new timebase, converted in memory with its length and ST+ set, and written
// to its work file in one call.
#pragma once

#include "common/job.h"
#include "convert/workspace.h"
#include "song/track_store.h"

namespace zanto {

// All tracks 1 to job.track_total, with progress; 0, or -1 after a message.
int convert_timebase(Job& job, TrackStore& store, Workspace& w);
// Pass-3 item of track t to its converted item.
int convert_track(Job& job, TrackStore& store, Workspace& w, int track);

}  // namespace zanto
