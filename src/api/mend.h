// Pass 4 for --mend: every track as the old tool converts it, and where that
// sounds otherwise than the input, converted again so that it does not: a
// held note ends where a new strike of its key says, a chord note keeps its
// length, and with -rn, where the brackets and same-measure references kept
// still change it, with them written out.
#pragma once

#include "common/job.h"
#include "convert/workspace.h"
#include "song/track_store.h"

namespace zanto {

// As convert_timebase.
int convert_timebase_mending(Job& job, TrackStore& store, Workspace& w);

}  // namespace zanto
