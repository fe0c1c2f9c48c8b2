// Pass 4 for --mend with -rn: a track whose brackets and same-measure
// references, kept in place, would make it sound otherwise than the input
// is converted again with them written out.
#pragma once

#include "common/job.h"
#include "convert/workspace.h"
#include "song/track_store.h"

namespace zanto {

// As convert_timebase; the tracks written out are named in job.written_out.
int convert_timebase_mending(Job& job, TrackStore& store, Workspace& w);

}  // namespace zanto
