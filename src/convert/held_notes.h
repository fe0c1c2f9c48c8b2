// Held and deferred notes: notes that sound past the events written for them
// are written again, with step 0, before later pieces of time.
#pragma once

#include <cstdint>

#include "convert/emit.h"

namespace zanto {

// A new track, loaded up to its end of track at `end`: nothing sounds yet,
// and the times of its events are summed for the look-ahead.
void begin_held_notes(int end);

// Note i has just been written with a gate past what its pieces carry:
// held, its last piece `since` ticks long; or deferred, written before the
// next piece of time. i is above every note given before.
void hold_note(int i, int16_t since);
void defer_note(int i);

// Called before every piece of non-zero step of the event at `cur`: writes
// the held notes whose 255 ticks have run out and the deferred notes
// waiting, in index order.
void continue_held_notes(TrackOut& out, int cur);

// Ticks of the pieces from `start` on, summed while the sum stays below 255.
int16_t look_ahead_steps(int start);

}  // namespace zanto
