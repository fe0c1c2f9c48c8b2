// Held and deferred notes: notes that sound past the events written for them
// are written again, with step 0, before later pieces of time.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace zanto {

// Called before every piece of non-zero step of the event at `cur`: writes
// the held notes whose 255 ticks have run out and the deferred notes waiting.
int continue_held_notes(File& out, int cur, uint32_t& track_bytes);

// Moves pending_from past the finished entries below `end`. Scans of the
// unfinished notes start there: everything below it is finished, and without
// this a track with nothing held would be walked again at every piece.
void skip_finished(int end);

// Ticks of the pieces from `start` on, summed while the sum stays below 255.
int16_t look_ahead_steps(int start);

}  // namespace zanto
