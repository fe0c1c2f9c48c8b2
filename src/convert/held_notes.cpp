#include "convert/held_notes.h"

#include "convert/workspace.h"
#include "song/song_format.h"

namespace zanto {

namespace {

// look_ahead_steps(cur), taken at most once per call of continue_held_notes:
// the call changes only entries below cur, and the sum reads none of them.
struct LookAhead {
  int cur;
  int16_t sum = -1;
  int16_t get() {
    if (sum < 0) sum = look_ahead_steps(cur);
    return sum;
  }
};

// The gate of held note i written again before the piece of `cur`: the next
// stretch plus one while more than 255 ticks are left, else the rest.
int16_t held_gate(int i, LookAhead& ahead) {
  if (gate_buf[i] > MAX_GATE) {
    int16_t s = ahead.get();
    gate_buf[i] = static_cast<int16_t>(gate_buf[i] - s);
    return static_cast<int16_t>(s + 1);
  }
  state_buf[i] = STATE_FINISHED;
  return gate_buf[i];
}

// Note i again, at the moment of the piece that follows.
void write_again(TrackOut& out, int i, int16_t gate) {
  uint8_t ev[4] = {ev_buf[i][EV_CODE], 0, static_cast<uint8_t>(gate), ev_buf[i][EV_VELOCITY]};
  emit_event(out, ev);
}

}  // namespace

void hold_note(int i) { held_buf[held_count++] = static_cast<int16_t>(i); }

void continue_held_notes(TrackOut& out, int cur) {
  int16_t p = step_buf[cur] <= MAX_PIECE ? step_buf[cur] : MAX_PIECE;
  LookAhead ahead{cur};
  int kept = 0;
  for (int k = 0; k < held_count; ++k) {
    int i = held_buf[k];
    if (defer_buf[i] != 1 || defer_out_buf[i] == 1) {
      // Held: written again once 255 ticks have passed since its last write.
      since_buf[i] = static_cast<int16_t>(since_buf[i] + p);
      if (since_buf[i] >= MAX_GATE) {
        write_again(out, i, held_gate(i, ahead));
        since_buf[i] = p;
      }
    } else if (!is_note(ev_buf[cur][EV_CODE]) || gate_buf[i] > gate_buf[cur]) {
      // Deferred and not yet written, from here on held.
      write_again(out, i, held_gate(i, ahead));
      since_buf[i] = p;
      defer_out_buf[i] = 1;
    } else if (step_buf[cur] > MAX_PIECE) {
      // Follows the current note piece by piece.
      if (gate_buf[i] > MAX_PIECE) {
        write_again(out, i, TIE_GATE);
        gate_buf[i] = static_cast<int16_t>(gate_buf[i] - MAX_PIECE);
      } else {
        write_again(out, i, static_cast<int16_t>(gate_buf[i] + 1));
        state_buf[i] = STATE_FINISHED;
      }
    } else if (step_buf[cur] >= gate_buf[cur]) {
      write_again(out, i, gate_buf[i]);
      state_buf[i] = STATE_FINISHED;
    } else {
      write_again(out, i, held_gate(i, ahead));
      since_buf[i] = p;
      defer_out_buf[i] = 1;
    }
    if (state_buf[i] != STATE_FINISHED) held_buf[kept++] = static_cast<int16_t>(i);
  }
  held_count = kept;
}

int16_t look_ahead_steps(int start) {
  int16_t sum = 0;
  for (int j = start; j < MAX_TRACK_EVENTS; ++j) {
    // Past the track's end the workspace holds only entries that add nothing.
    uint8_t code = ev_buf[j][EV_CODE];
    if (code == EV_END) return sum;
    if (takes_no_time(code) || state_buf[j] == STATE_FINISHED) continue;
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
