// Held and deferred notes: notes that sound past the events written for them
// are written again, with step 0, before later pieces of time.
#pragma once

#include <cstdint>

#include "convert/emit.h"
#include "convert/workspace.h"

namespace zanto {

// A new track, loaded up to its end of track at `end`: nothing sounds yet,
// and the times of its events are summed for the look-ahead.
void begin_held_notes(int end);
// The same for a track whose ticks_buf is summed already, as begin_held_notes
// sums it: up to `end`, the steps of the events that take time.
void begin_held_notes_summed(int end);

// Note i has just been written with a gate past what its pieces carry:
// held, its last piece `since` ticks long; or deferred, written before the
// next piece of time. i is above every note given before.
void hold_note(int i, int16_t since);
inline void defer_note(int i);

// Called before every piece of non-zero step of the event at `cur`: writes
// the held notes whose 255 ticks have run out and the deferred notes
// waiting, in index order.
inline void continue_held_notes(TrackOut& out, int cur);

// What the two calls above read and change at every event, here so that
// they are inline: most pieces of time find no note waiting.
struct HeldQueue {
  int32_t clock = 0;        // ticks of every piece continue_held_notes was called before
  int on_ring = 0;          // held notes waiting for their tick
  int16_t defer_head = -1;  // the deferred notes not yet written, in index order, through link_buf
  int16_t defer_tail = -1;
};
extern HeldQueue held_queue;

// The notes due within the piece that starts at tick `before`, and the
// deferred ones, written before the piece of `cur`.
void write_waiting_notes(TrackOut& out, int cur, int32_t before);

inline void defer_note(int i) {
  held_buf[held_count++] = static_cast<int16_t>(i);
  link_buf[i] = -1;
  if (held_queue.defer_tail < 0) held_queue.defer_head = static_cast<int16_t>(i);
  else link_buf[held_queue.defer_tail] = static_cast<int16_t>(i);
  held_queue.defer_tail = static_cast<int16_t>(i);
}

inline void continue_held_notes(TrackOut& out, int cur) {
  const int16_t step = step_buf[cur];
  const int32_t before = held_queue.clock;
  held_queue.clock += step <= MAX_PIECE ? step : MAX_PIECE;
  if (held_queue.on_ring != 0 || held_queue.defer_head >= 0) write_waiting_notes(out, cur, before);
}

// Ticks of the pieces from `start` on, summed while the sum stays below 255.
int16_t look_ahead_steps(int start);

}  // namespace zanto
