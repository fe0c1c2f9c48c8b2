// The conversion workspace: one whole track of pass 4 in parallel arrays,
// one element per event, the list of the long notes and the queue of the
// held ones, and the passes' spare blocks; one per conversion, allocated
// once and reused for every track without clearing.
#pragma once

#include <cstdint>

#include "common/job.h"
#include "platform/heap.h"
#include "song/song_format.h"

namespace zanto {

// A pass-3 track as read: its track header, then its events, which ev_buf
// views in place. TRACK_IN_SIZE bytes.
inline constexpr long TRACK_IN_SIZE = TRACK_HEADER_SIZE + MAX_TRACK_EVENTS * EVENT_SIZE;

// Values of state_buf.
inline constexpr uint8_t STATE_PENDING = 0;   // still to be written, or written and still sounding
inline constexpr uint8_t STATE_FINISHED = 1;  // nothing more is written for it
inline constexpr uint8_t STATE_END = 2;       // the end of track, not yet written

// Held notes wait on a ring of chains by the tick they are next due at
// (held_notes.cpp); deferred ones on a chain of their own.
inline constexpr int HELD_RING = 256;
struct HeldQueue {
  int32_t clock = 0;        // ticks of every piece continue_held_notes was called before
  int on_ring = 0;          // held notes waiting for their tick
  int16_t defer_head = -1;  // the deferred notes not yet written, in index order, through link_buf
  int16_t defer_tail = -1;
  int16_t due_at[HELD_RING] = {};          // chain of the notes due at each tick of the ring
  uint64_t occupied[HELD_RING / 64] = {};  // bit s: slot s holds a chain
  int track_end = 0;   // index of the track's end of track
  int ahead_from = 0;  // where the look-ahead's last search ended
};

struct Workspace {
  uint8_t* track_in = nullptr;
  uint8_t (*ev_buf)[4] = nullptr;  // the event as read, never changed
  int16_t* step_buf = nullptr;     // step still to be written, at the new timebase
  int16_t* gate_buf = nullptr;     // gate still to sound (notes)
  int16_t* link_buf = nullptr;     // next note of the same chain of held_notes.cpp; -1 none
  uint8_t* state_buf = nullptr;    // STATE_PENDING, STATE_FINISHED or STATE_END
  int32_t* ticks_buf = nullptr;    // ticks of the timed, unfinished events before this one
  // Indices of the notes that were left sounding when they were written (held
  // or deferred), in index order; those finished since are still on it.
  // Emptied for every track.
  int16_t* held_buf = nullptr;
  int held_count = 0;
  HeldQueue held_queue;
  // Set by the caller of convert_track: a strike of a key ends what the
  // track still holds of that key, and a chord note keeps its own length
  // (--mend). key_note[k]: the latest note of key k written in this track;
  // -1 none.
  bool mend = false;
  int16_t key_note[128] = {};
  // The blocks every pass takes per track, given back and taken again by the
  // next track; freed with the workspace.
  HeapSpares spares;

  Workspace() = default;
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace();
};

// 0, or -1 after "not enough memory" when any of the seven allocations fails.
int alloc_workspace(Job& job, Workspace& w);
// Releases whatever is allocated; safe to call at any time.
void free_workspace(Workspace& w);

}  // namespace zanto
