#include "convert/emit.h"

#include <cstring>

#include "convert/held_notes.h"
#include "convert/workspace.h"
#include "song/measure_table.h"
#include "song/song_format.h"

namespace zanto {

namespace {

struct Emission {
  TrackOut& out;
  uint8_t ev[EVENT_SIZE] = {};  // the record being written
  int measure_index = 0;
  MeasureTable measures;  // starts of the converted track's measures
};

void copy_event(Emission& em, int j) { std::memcpy(em.ev, ev_buf[j], EVENT_SIZE); }

void put(Emission& em) { emit_event(em.out, em.ev); }

// Writes the run of continuation events that follows index i.
void emit_continuations(Emission& em, int i) {
  for (int j = i + 1; j < MAX_TRACK_EVENTS && ev_buf[j][EV_CODE] == EV_CONTINUATION; ++j) {
    copy_event(em, j);
    put(em);
    state_buf[j] = STATE_FINISHED;
  }
}

void emit_control(Emission& em, int i) {
  copy_event(em, i);
  uint8_t code = em.ev[EV_CODE];
  if (code == EV_MEASURE_END) {
    em.measures.set(++em.measure_index, em.out.size + EVENT_SIZE);
  } else if (code == EV_SAME_MEASURE) {
    // Point the offset field at measure m of the converted track; the
    // measure number in byte 1 and the low bits of byte 2 stay as read.
    int m = same_measure_number(em.ev);
    if (m > em.measure_index) m = 0;
    uint32_t target = em.measures.at(m);
    em.ev[EV_GATE] = static_cast<uint8_t>((em.ev[EV_GATE] & 3) | (target & 0xFC));
    em.ev[EV_VELOCITY] = static_cast<uint8_t>((target >> 8) & 0xFF);
    em.measures.set(em.measure_index, target);
    em.measures.set(++em.measure_index, em.out.size + EVENT_SIZE);
  }
  put(em);
  state_buf[i] = STATE_FINISHED;
}

void emit_comment(Emission& em, int i) {
  copy_event(em, i);
  put(em);
  state_buf[i] = STATE_FINISHED;
  emit_continuations(em, i);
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

void emit_command(Emission& em, int i) {
  if (step_buf[i] != 0) continue_held_notes(em.out, i);
  copy_event(em, i);
  em.ev[EV_STEP] = take_piece(i);
  put(em);
  if (ev_buf[i][EV_CODE] == EV_EXCLUSIVE) emit_continuations(em, i);
  while (state_buf[i] != STATE_FINISHED) {
    // A filler event carries the rest of the command's step.
    continue_held_notes(em.out, i);
    em.ev[EV_CODE] = 0;
    em.ev[EV_STEP] = take_piece(i);
    em.ev[EV_GATE] = 0;
    em.ev[EV_VELOCITY] = 0;
    put(em);
  }
}

// A note whose gate ends within its step.
void emit_short_note(Emission& em, int i) {
  if (step_buf[i] != 0) continue_held_notes(em.out, i);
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
    put(em);
    step_buf[i] = static_cast<int16_t>(step_buf[i] - MAX_PIECE);
    continue_held_notes(em.out, i);
  }
  copy_event(em, i);
  em.ev[EV_STEP] = static_cast<uint8_t>(step_buf[i]);
  em.ev[EV_GATE] = static_cast<uint8_t>(gate_buf[i]);
  put(em);
  state_buf[i] = STATE_FINISHED;
}

// A note that sounds past its step: tied pieces, then deferred or held.
void emit_long_note(Emission& em, int i) {
  if (step_buf[i] != 0) continue_held_notes(em.out, i);
  while (step_buf[i] > MAX_PIECE) {
    copy_event(em, i);
    em.ev[EV_STEP] = MAX_PIECE;
    em.ev[EV_GATE] = TIE_GATE;
    put(em);
    step_buf[i] = static_cast<int16_t>(step_buf[i] - MAX_PIECE);
    gate_buf[i] = static_cast<int16_t>(gate_buf[i] - MAX_PIECE);
    continue_held_notes(em.out, i);
  }
  if (step_buf[i] == 0) {
    defer_note(i);  // written before the next piece of time
    return;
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
  put(em);
  if (state_buf[i] != STATE_FINISHED) hold_note(i, step_buf[i]);
  step_buf[i] = 0;
}

// Writes every note still sounding, in sweeps 192 ticks apart, then the end.
void emit_end_of_track(Emission& em, int end) {
  int16_t longest_pending_gate = 0;
  int sounding = 0;
  for (int k = 0; k < held_count; ++k) {
    int j = held_buf[k];
    if (state_buf[j] == STATE_FINISHED) continue;
    held_buf[sounding++] = static_cast<int16_t>(j);
    if (gate_buf[j] > longest_pending_gate) longest_pending_gate = gate_buf[j];
  }
  held_count = sounding;
  for (;;) {
    int kept = 0;
    for (int k = 0; k < held_count; ++k) {
      int j = held_buf[k];
      copy_event(em, j);
      em.ev[EV_STEP] = k == held_count - 1 ? MAX_PIECE : 0;
      if (gate_buf[j] > MAX_PIECE) {
        em.ev[EV_GATE] = TIE_GATE;
        gate_buf[j] = static_cast<int16_t>(gate_buf[j] - MAX_PIECE);
        held_buf[kept++] = static_cast<int16_t>(j);
      } else {
        em.ev[EV_GATE] = static_cast<uint8_t>(gate_buf[j]);
        state_buf[j] = STATE_FINISHED;
      }
      put(em);
    }
    held_count = kept;
    if (longest_pending_gate <= MAX_PIECE) break;
    longest_pending_gate = static_cast<int16_t>(longest_pending_gate - MAX_PIECE);
  }
  copy_event(em, end);
  put(em);
  state_buf[end] = STATE_FINISHED;
}

}  // namespace

void emit_track(TrackOut& out) {
  Emission em{out, {}, 0, {}};
  em.measures.set(0, out.size);
  for (int i = 0; i < MAX_TRACK_EVENTS; ++i) {
    switch (event_kind(ev_buf[i][EV_CODE])) {
      case EventKind::marker:
        emit_control(em, i);
        break;
      case EventKind::comment:
        emit_comment(em, i);
        break;
      case EventKind::continuation:
        // Written by the comment or exclusive it follows; one that follows
        // neither is dropped, and must never count as a sounding note.
        state_buf[i] = STATE_FINISHED;
        break;
      case EventKind::end:
        emit_end_of_track(em, i);
        return;
      case EventKind::command:
        emit_command(em, i);
        break;
      case EventKind::note:
        if (step_buf[i] >= gate_buf[i]) emit_short_note(em, i);
        else emit_long_note(em, i);
        break;
    }
  }
}

}  // namespace zanto
