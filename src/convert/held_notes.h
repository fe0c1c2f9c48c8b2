// Held and deferred notes: notes that sound past the events written for them
// are written again, with step 0, before later pieces of time.
#pragma once

#include <cstdint>

#include "convert/emit.h"
#include "convert/workspace.h"

namespace zanto {

// A new track, loaded up to its end of track at `end`: nothing sounds yet,
// and the times of its events are summed for the look-ahead.
void begin_held_notes(Workspace& w, int end);
// The same for a track whose ticks_buf is summed already, as begin_held_notes
// sums it: up to `end`, the steps of the events that take time.
void begin_held_notes_summed(Workspace& w, int end);

// Note i has just been written with a gate past what its pieces carry:
// held, its last piece `since` ticks long; or deferred, written before the
// next piece of time. i is above every note given before.
void hold_note(Workspace& w, int i, int16_t since);
inline void defer_note(Workspace& w, int i);

// Called before every piece of non-zero step of the event at `cur`: writes
// the held notes whose 255 ticks have run out and the deferred notes
// waiting, in index order.
inline void continue_held_notes(Workspace& w, TrackOut& out, int cur);

// The notes due within the piece that starts at tick `before`, and the
// deferred ones, written before the piece of `cur`.
void write_waiting_notes(Workspace& w, TrackOut& out, int cur, int32_t before);

// The two calls above are inline: most pieces of time find no note waiting.
inline void defer_note(Workspace& w, int i) {
  HeldQueue& q = w.held_queue;
  w.held_buf[w.held_count++] = static_cast<int16_t>(i);
  w.link_buf[i] = -1;
  if (q.defer_tail < 0) q.defer_head = static_cast<int16_t>(i);
  else w.link_buf[q.defer_tail] = static_cast<int16_t>(i);
  q.defer_tail = static_cast<int16_t>(i);
}

inline void continue_held_notes(Workspace& w, TrackOut& out, int cur) {
  HeldQueue& q = w.held_queue;
  const int16_t step = w.step_buf[cur];
  const int32_t before = q.clock;
  q.clock += step <= MAX_PIECE ? step : MAX_PIECE;
  if (q.on_ring != 0 || q.defer_head >= 0) write_waiting_notes(w, out, cur, before);
}

// --mend: note j has just been written for the first time, striking its key
// (its gate is not 0). A note of that key the track still holds sounds no
// further: j continues it, and j's gate sets the rest of its length, as a
// player hears a key struck again while it sounds. What was written for it
// at this same moment stays, so a song that needs no mending is unchanged.
void strike_key(Workspace& w, int j);

// Ticks of the pieces from `start` on, summed while the sum stays below 255.
int16_t look_ahead_steps(Workspace& w, int start);

}  // namespace zanto
