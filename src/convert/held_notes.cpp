#include "convert/held_notes.h"

#include "convert/emit.h"
#include "convert/workspace.h"
#include "song/song_format.h"

namespace zanto {

namespace {

// The gate of held note i written again before the piece of `cur`: the next
// stretch plus one while more than 255 ticks are left, else the rest.
int16_t held_gate(int i, int cur) {
  if (gate_buf[i] > MAX_GATE) {
    int16_t s = look_ahead_steps(cur);
    gate_buf[i] = static_cast<int16_t>(gate_buf[i] - s);
    return static_cast<int16_t>(s + 1);
  }
  state_buf[i] = STATE_FINISHED;
  return gate_buf[i];
}

// Note i again, at the moment of the piece that follows.
int write_again(File& out, int i, int16_t gate, uint32_t& track_bytes) {
  uint8_t ev[4] = {ev_buf[i][EV_CODE], 0, static_cast<uint8_t>(gate), ev_buf[i][EV_VELOCITY]};
  return emit_event(out, ev, track_bytes);
}

}  // namespace

void skip_finished(int end) {
  while (pending_from < end && state_buf[pending_from] == STATE_FINISHED) ++pending_from;
}

int continue_held_notes(File& out, int cur, uint32_t& track_bytes) {
  int16_t p = step_buf[cur] <= MAX_PIECE ? step_buf[cur] : MAX_PIECE;
  skip_finished(cur);
  for (int i = pending_from; i < cur; ++i) {
    if (state_buf[i] == STATE_FINISHED) continue;
    if (defer_buf[i] != 1 || defer_out_buf[i] == 1) {
      // Held: written again once 255 ticks have passed since its last write.
      since_buf[i] = static_cast<int16_t>(since_buf[i] + p);
      if (since_buf[i] < MAX_GATE) continue;
      if (write_again(out, i, held_gate(i, cur), track_bytes) != 0) return -1;
      since_buf[i] = p;
      continue;
    }
    // Deferred and not yet written.
    if (!is_note(ev_buf[cur][EV_CODE]) || gate_buf[i] > gate_buf[cur]) {
      if (write_again(out, i, held_gate(i, cur), track_bytes) != 0) return -1;
      since_buf[i] = p;
      defer_out_buf[i] = 1;
    } else if (step_buf[cur] > MAX_PIECE) {
      // Follows the current note piece by piece.
      if (gate_buf[i] > MAX_PIECE) {
        if (write_again(out, i, TIE_GATE, track_bytes) != 0) return -1;
        gate_buf[i] = static_cast<int16_t>(gate_buf[i] - MAX_PIECE);
      } else {
        if (write_again(out, i, static_cast<int16_t>(gate_buf[i] + 1), track_bytes) != 0) return -1;
        state_buf[i] = STATE_FINISHED;
      }
    } else if (step_buf[cur] >= gate_buf[cur]) {
      if (write_again(out, i, gate_buf[i], track_bytes) != 0) return -1;
      state_buf[i] = STATE_FINISHED;
    } else {
      if (write_again(out, i, held_gate(i, cur), track_bytes) != 0) return -1;
      since_buf[i] = p;
      defer_out_buf[i] = 1;
    }
  }
  return 0;
}

int16_t look_ahead_steps(int start) {
  int16_t sum = 0;
  for (int j = start; j < MAX_TRACK_EVENTS; ++j) {
    // Past the track's end the workspace holds only entries that add nothing.
    if (ev_buf[j][EV_CODE] == EV_END) return sum;
    if (takes_no_time(ev_buf[j][EV_CODE]) || state_buf[j] == STATE_FINISHED) continue;
    int16_t s = step_buf[j];
    while (s > MAX_PIECE) {
      if (sum + MAX_PIECE >= MAX_GATE) return sum;
      sum = static_cast<int16_t>(sum + MAX_PIECE);
      s = static_cast<int16_t>(s - MAX_PIECE);
    }
    if (sum + s >= MAX_GATE) return sum;
    sum = static_cast<int16_t>(sum + s);
  }
  return sum;
}

}  // namespace zanto
