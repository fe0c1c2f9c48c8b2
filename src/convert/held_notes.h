// Held and deferred notes: notes that sound past the events written for them
// are written again, with step 0, before later pieces of time.
#pragma once

#include <cstdint>

#include "convert/emit.h"

namespace zanto {

// Puts note i on the list of notes still sounding; i is above every index
// already on it, so the list stays in index order.
void hold_note(int i);

// Called before every piece of non-zero step of the event at `cur`: writes
// the held notes whose 255 ticks have run out and the deferred notes
// waiting, and takes the notes it finishes off the list.
void continue_held_notes(TrackOut& out, int cur);

// Ticks of the pieces from `start` on, summed while the sum stays below 255.
int16_t look_ahead_steps(int start);

}  // namespace zanto
