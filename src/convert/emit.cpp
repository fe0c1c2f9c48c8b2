#include "convert/emit.h"

#include <cstring>

#include "common/messages.h"
#include "convert/held_notes.h"
#include "convert/workspace.h"
#include "platform/console.h"
#include "song/measure_table.h"
#include "song/song_format.h"

namespace zanto {

namespace {

struct Emission {
  File& out;
  uint8_t* ev;  // the record being written
  uint32_t& track_bytes;
  int measure_index = 0;
  MeasureTable measures;  // starts of the converted track's measures
};

void copy_event(Emission& em, int j) { std::memcpy(em.ev, ev_buf[j], EVENT_SIZE); }

int put(Emission& em) { return emit_event(em.out, em.ev, em.track_bytes); }

// Writes the run of continuation events that follows index i.
int emit_continuations(Emission& em, int i) {
  for (int j = i + 1; j < MAX_TRACK_EVENTS && ev_buf[j][EV_CODE] == EV_CONTINUATION; ++j) {
    copy_event(em, j);
    if (put(em) != 0) return -1;
    state_buf[j] = STATE_FINISHED;
  }
  return 0;
}

int emit_control(Emission& em, int i) {
  copy_event(em, i);
  uint8_t code = em.ev[EV_CODE];
  if (code == EV_MEASURE_END) {
    em.measures.set(++em.measure_index, em.track_bytes + EVENT_SIZE);
  } else if (code == EV_SAME_MEASURE) {
    // Point the offset field at measure m of the converted track; the
    // measure number in byte 1 and the low bits of byte 2 stay as read.
    int m = same_measure_number(em.ev);
    if (m > em.measure_index) m = 0;
    uint32_t target = em.measures.at(m);
    em.ev[EV_GATE] = static_cast<uint8_t>((em.ev[EV_GATE] & 3) | (target & 0xFC));
    em.ev[EV_VELOCITY] = static_cast<uint8_t>((target >> 8) & 0xFF);
    em.measures.set(em.measure_index, target);
    em.measures.set(++em.measure_index, em.track_bytes + EVENT_SIZE);
  }
  if (put(em) != 0) return -1;
  state_buf[i] = STATE_FINISHED;
  return 0;
}

int emit_comment(Emission& em, int i) {
  copy_event(em, i);
  if (put(em) != 0) return -1;
  state_buf[i] = STATE_FINISHED;
  return emit_continuations(em, i);
}

// Takes the next piece of step i: at most 192 ticks; finishes i with the last.
uint8_t take_piece(int i) {
  if (step_buf[i] > MAX_PIECE) {
    step_buf[i] = static_cast<int16_t>(step_buf[i] - MAX_PIECE);
    return MAX_PIECE;
  }
  state_buf[i] = STATE_FINISHED;
  return static_cast<uint8_t>(step_buf[i]);
}

int emit_command(Emission& em, int i) {
  if (step_buf[i] != 0 && continue_held_notes(em.out, i, em.track_bytes) != 0) return -1;
  copy_event(em, i);
  em.ev[EV_STEP] = take_piece(i);
  if (put(em) != 0) return -1;
  if (ev_buf[i][EV_CODE] == EV_EXCLUSIVE && emit_continuations(em, i) != 0) return -1;
  while (state_buf[i] != STATE_FINISHED) {
    // A filler event carries the rest of the command's step.
    if (continue_held_notes(em.out, i, em.track_bytes) != 0) return -1;
    em.ev[EV_CODE] = 0;
    em.ev[EV_STEP] = take_piece(i);
    em.ev[EV_GATE] = 0;
    em.ev[EV_VELOCITY] = 0;
    if (put(em) != 0) return -1;
  }
  return 0;
}

// A note whose gate ends within its step.
int emit_short_note(Emission& em, int i) {
  if (step_buf[i] != 0 && continue_held_notes(em.out, i, em.track_bytes) != 0) return -1;
  while (step_buf[i] > MAX_PIECE) {
    copy_event(em, i);
    em.ev[EV_STEP] = MAX_PIECE;
    if (gate_buf[i] > MAX_PIECE) {
      em.ev[EV_GATE] = TIE_GATE;
      gate_buf[i] = static_cast<int16_t>(gate_buf[i] - MAX_PIECE);
    } else {
      em.ev[EV_GATE] = static_cast<uint8_t>(gate_buf[i]);
      gate_buf[i] = 0;
    }
    if (put(em) != 0) return -1;
    step_buf[i] = static_cast<int16_t>(step_buf[i] - MAX_PIECE);
    if (continue_held_notes(em.out, i, em.track_bytes) != 0) return -1;
  }
  copy_event(em, i);
  em.ev[EV_STEP] = static_cast<uint8_t>(step_buf[i]);
  em.ev[EV_GATE] = static_cast<uint8_t>(gate_buf[i]);
  if (put(em) != 0) return -1;
  state_buf[i] = STATE_FINISHED;
  return 0;
}

// A note that sounds past its step: tied pieces, then deferred or held.
int emit_long_note(Emission& em, int i) {
  if (step_buf[i] != 0 && continue_held_notes(em.out, i, em.track_bytes) != 0) return -1;
  while (step_buf[i] > MAX_PIECE) {
    copy_event(em, i);
    em.ev[EV_STEP] = MAX_PIECE;
    em.ev[EV_GATE] = TIE_GATE;
    if (put(em) != 0) return -1;
    step_buf[i] = static_cast<int16_t>(step_buf[i] - MAX_PIECE);
    gate_buf[i] = static_cast<int16_t>(gate_buf[i] - MAX_PIECE);
    if (continue_held_notes(em.out, i, em.track_bytes) != 0) return -1;
  }
  if (step_buf[i] == 0) {
    defer_buf[i] = 1;  // written before the next piece of time
    return 0;
  }
  copy_event(em, i);
  em.ev[EV_STEP] = static_cast<uint8_t>(step_buf[i]);
  if (gate_buf[i] > MAX_GATE) {
    int16_t s = look_ahead_steps(i);
    em.ev[EV_GATE] = static_cast<uint8_t>(s + 1);
    gate_buf[i] = static_cast<int16_t>(gate_buf[i] - s);
  } else {
    em.ev[EV_GATE] = static_cast<uint8_t>(gate_buf[i]);
    state_buf[i] = STATE_FINISHED;
  }
  if (put(em) != 0) return -1;
  since_buf[i] = step_buf[i];
  step_buf[i] = 0;
  return 0;
}

// Writes every note still sounding, in sweeps 192 ticks apart, then the end.
int emit_end_of_track(Emission& em, int end) {
  skip_finished(end);
  int16_t longest_pending_gate = 0;
  for (int j = pending_from; j < end; ++j) {
    if (state_buf[j] != STATE_FINISHED && gate_buf[j] > longest_pending_gate) longest_pending_gate = gate_buf[j];
  }
  for (;;) {
    int last = -1;
    for (int j = pending_from; j < end; ++j) {
      if (state_buf[j] != STATE_FINISHED) last = j;
    }
    for (int j = pending_from; j <= last; ++j) {
      if (state_buf[j] == STATE_FINISHED) continue;
      copy_event(em, j);
      em.ev[EV_STEP] = j == last ? MAX_PIECE : 0;
      if (gate_buf[j] > MAX_PIECE) {
        em.ev[EV_GATE] = TIE_GATE;
        gate_buf[j] = static_cast<int16_t>(gate_buf[j] - MAX_PIECE);
      } else {
        em.ev[EV_GATE] = static_cast<uint8_t>(gate_buf[j]);
        state_buf[j] = STATE_FINISHED;
      }
      if (put(em) != 0) return -1;
    }
    if (longest_pending_gate <= MAX_PIECE) break;
    longest_pending_gate = static_cast<int16_t>(longest_pending_gate - MAX_PIECE);
  }
  copy_event(em, end);
  if (put(em) != 0) return -1;
  state_buf[end] = STATE_FINISHED;
  return 0;
}

}  // namespace

int emit_event(File& out, const uint8_t* ev, uint32_t& track_bytes) {
  if (file_write(out, ev, EVENT_SIZE) != EVENT_SIZE) {
    console_message(msg::tmp_cannot_create);
    return -1;
  }
  track_bytes += EVENT_SIZE;
  return 0;
}

int emit_track(File& out, uint8_t* ev, uint32_t& track_bytes) {
  Emission em{out, ev, track_bytes, 0, {}};
  em.measures.set(0, track_bytes);
  for (int i = 0; i < MAX_TRACK_EVENTS; ++i) {
    int result = 0;
    switch (event_kind(ev_buf[i][EV_CODE])) {
      case EventKind::marker:
        result = emit_control(em, i);
        break;
      case EventKind::comment:
        result = emit_comment(em, i);
        break;
      case EventKind::continuation:
        // Written by the comment or exclusive it follows; one that follows
        // neither is dropped, and must never count as a sounding note.
        state_buf[i] = STATE_FINISHED;
        result = 0;
        break;
      case EventKind::end:
        return emit_end_of_track(em, i);
      case EventKind::command:
        result = emit_command(em, i);
        break;
      case EventKind::note:
        result = step_buf[i] >= gate_buf[i] ? emit_short_note(em, i) : emit_long_note(em, i);
        break;
    }
    if (result != 0) return -1;
  }
  return 0;
}

}  // namespace zanto
