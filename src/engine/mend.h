// Pass 4 for --mend: every track as the old tool converts it, and where that
// sounds otherwise than the input, converted again so that it does not: a
// held note ends where a new strike of its key says, a chord note keeps its
// length, and with -rn, where the brackets and same-measure references kept
// still change it, with them written out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/job.h"
#include "engine/engine.h"
#include "timeline/compare.h"
#include "convert/workspace.h"
#include "song/track_store.h"

namespace zanto {

// As convert_timebase.
int convert_timebase_mending(Job& job, TrackStore& store, Workspace& w);

// The song of `request` (its bytes `input`) converted in memory without
// --mend and compared with it: what the report of a mended conversion names
// as mended. Nothing compared (no changes) when that conversion fails.
SongComparison comparison_unmended(const Request& request, std::span<const uint8_t> input);

}  // namespace zanto
