// The conversion workspace: one whole track of pass 4 in parallel arrays,
// one element per event, and the list of the long notes; allocated once and
// reused for every track without clearing.
#pragma once

#include <cstdint>

#include "song/song_format.h"

namespace zanto {

// A pass-3 work file as read: its track header, then its events, which
// ev_buf views in place. TRACK_IN_SIZE bytes.
inline constexpr long TRACK_IN_SIZE = TRACK_HEADER_SIZE + MAX_TRACK_EVENTS * EVENT_SIZE;
extern uint8_t* track_in;
extern uint8_t (*ev_buf)[4];     // the event as read, never changed
extern int16_t* step_buf;        // step still to be written, at the new timebase
extern int16_t* gate_buf;        // gate still to sound (notes)
extern int16_t* link_buf;        // next note of the same chain of held_notes.cpp; -1 none
extern uint8_t* state_buf;       // STATE_PENDING, STATE_FINISHED or STATE_END
extern int32_t* ticks_buf;       // ticks of the timed, unfinished events before this one

// Values of state_buf.
inline constexpr uint8_t STATE_PENDING = 0;   // still to be written, or written and still sounding
inline constexpr uint8_t STATE_FINISHED = 1;  // nothing more is written for it
inline constexpr uint8_t STATE_END = 2;       // the end of track, not yet written

// Indices of the notes that were left sounding when they were written (held
// or deferred), in index order; those finished since are still on it.
// Emptied for every track.
extern int16_t* held_buf;
extern int held_count;

// 0, or -1 after "not enough memory" when any of the nine allocations fails.
int alloc_workspace();
// Releases whatever is allocated; safe to call at any time.
void free_workspace();

}  // namespace zanto
