#include "convert/emit.h"

#include <cstring>

#include "convert/held_notes.h"
#include "convert/workspace.h"
#include "song/measure_table.h"
#include "song/song_format.h"

namespace zanto {

namespace {

struct Emission {
  Workspace& w;
  TrackOut& out;
  uint8_t ev[EVENT_SIZE] = {};  // the record being written
  int measure_index = 0;
  MeasureTable measures;  // starts of the converted track's measures
};

void copy_event(Emission& em, int j) { std::memcpy(em.ev, em.w.ev_buf[j], EVENT_SIZE); }

void put(Emission& em) { emit_event(em.out, em.ev); }

// Writes the run of continuation events that follows index i.
void emit_continuations(Emission& em, int i) {
  Workspace& w = em.w;
  for (int j = i + 1; j < MAX_TRACK_EVENTS && w.ev_buf[j][EV_CODE] == EV_CONTINUATION; ++j) {
    copy_event(em, j);
    put(em);
    w.state_buf[j] = STATE_FINISHED;
  }
}

void emit_control(Emission& em, int i) {
  Workspace& w = em.w;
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
  w.state_buf[i] = STATE_FINISHED;
}

void emit_comment(Emission& em, int i) {
  Workspace& w = em.w;
  copy_event(em, i);
  put(em);
  w.state_buf[i] = STATE_FINISHED;
  emit_continuations(em, i);
}

// Takes the next piece of step i: at most 192 ticks; finishes i with the last.
uint8_t take_piece(Workspace& w, int i) {
  if (w.step_buf[i] > MAX_PIECE) {
    w.step_buf[i] = static_cast<int16_t>(w.step_buf[i] - MAX_PIECE);
    return MAX_PIECE;
  }
  w.state_buf[i] = STATE_FINISHED;
  return static_cast<uint8_t>(w.step_buf[i]);
}

void emit_command(Emission& em, int i) {
  Workspace& w = em.w;
  if (w.step_buf[i] != 0) continue_held_notes(w, em.out, i);
  copy_event(em, i);
  em.ev[EV_STEP] = take_piece(w, i);
  put(em);
  if (w.ev_buf[i][EV_CODE] == EV_EXCLUSIVE) emit_continuations(em, i);
  while (w.state_buf[i] != STATE_FINISHED) {
    // A filler event carries the rest of the command's step.
    continue_held_notes(w, em.out, i);
    em.ev[EV_CODE] = 0;
    em.ev[EV_STEP] = take_piece(w, i);
    em.ev[EV_GATE] = 0;
    em.ev[EV_VELOCITY] = 0;
    put(em);
  }
}

// A note whose gate ends within its step.
void emit_short_note(Emission& em, int i) {
  Workspace& w = em.w;
  if (w.step_buf[i] != 0) continue_held_notes(w, em.out, i);
  if (w.mend && w.gate_buf[i] > 0) strike_key(w, i);
  while (w.step_buf[i] > MAX_PIECE) {
    copy_event(em, i);
    em.ev[EV_STEP] = MAX_PIECE;
    if (w.gate_buf[i] > MAX_PIECE) {
      em.ev[EV_GATE] = TIE_GATE;
      w.gate_buf[i] = static_cast<int16_t>(w.gate_buf[i] - MAX_PIECE);
    } else {
      em.ev[EV_GATE] = static_cast<uint8_t>(w.gate_buf[i]);
      w.gate_buf[i] = 0;
    }
    put(em);
    w.step_buf[i] = static_cast<int16_t>(w.step_buf[i] - MAX_PIECE);
    continue_held_notes(w, em.out, i);
  }
  copy_event(em, i);
  em.ev[EV_STEP] = static_cast<uint8_t>(w.step_buf[i]);
  em.ev[EV_GATE] = static_cast<uint8_t>(w.gate_buf[i]);
  put(em);
  w.state_buf[i] = STATE_FINISHED;
}

// A note that sounds past its step: tied pieces, then deferred or held.
void emit_long_note(Emission& em, int i) {
  Workspace& w = em.w;
  if (w.step_buf[i] != 0) {
    continue_held_notes(w, em.out, i);
    if (w.mend) strike_key(w, i);  // a deferred note strikes when it is first written
  }
  while (w.step_buf[i] > MAX_PIECE) {
    copy_event(em, i);
    em.ev[EV_STEP] = MAX_PIECE;
    em.ev[EV_GATE] = TIE_GATE;
    put(em);
    w.step_buf[i] = static_cast<int16_t>(w.step_buf[i] - MAX_PIECE);
    w.gate_buf[i] = static_cast<int16_t>(w.gate_buf[i] - MAX_PIECE);
    continue_held_notes(w, em.out, i);
  }
  if (w.step_buf[i] == 0) {
    defer_note(w, i);  // written before the next piece of time
    return;
  }
  copy_event(em, i);
  em.ev[EV_STEP] = static_cast<uint8_t>(w.step_buf[i]);
  if (w.gate_buf[i] > MAX_GATE) {
    int16_t s = look_ahead_steps(w, i);
    em.ev[EV_GATE] = static_cast<uint8_t>(s + 1);
    w.gate_buf[i] = static_cast<int16_t>(w.gate_buf[i] - s);
  } else {
    em.ev[EV_GATE] = static_cast<uint8_t>(w.gate_buf[i]);
    w.state_buf[i] = STATE_FINISHED;
  }
  put(em);
  if (w.state_buf[i] != STATE_FINISHED) hold_note(w, i, w.step_buf[i]);
  w.step_buf[i] = 0;
}

// Writes every note still sounding, in sweeps 192 ticks apart, then the end.
void emit_end_of_track(Emission& em, int end) {
  Workspace& w = em.w;
  int16_t longest_pending_gate = 0;
  int sounding = 0;
  for (int k = 0; k < w.held_count; ++k) {
    int j = w.held_buf[k];
    if (w.state_buf[j] == STATE_FINISHED) continue;
    w.held_buf[sounding++] = static_cast<int16_t>(j);
    if (w.gate_buf[j] > longest_pending_gate) longest_pending_gate = w.gate_buf[j];
  }
  w.held_count = sounding;
  for (;;) {
    int kept = 0;
    for (int k = 0; k < w.held_count; ++k) {
      int j = w.held_buf[k];
      copy_event(em, j);
      em.ev[EV_STEP] = k == w.held_count - 1 ? MAX_PIECE : 0;
      if (w.gate_buf[j] > MAX_PIECE) {
        em.ev[EV_GATE] = TIE_GATE;
        w.gate_buf[j] = static_cast<int16_t>(w.gate_buf[j] - MAX_PIECE);
        w.held_buf[kept++] = static_cast<int16_t>(j);
      } else {
        em.ev[EV_GATE] = static_cast<uint8_t>(w.gate_buf[j]);
        w.state_buf[j] = STATE_FINISHED;
      }
      put(em);
    }
    w.held_count = kept;
    if (longest_pending_gate <= MAX_PIECE) break;
    longest_pending_gate = static_cast<int16_t>(longest_pending_gate - MAX_PIECE);
  }
  copy_event(em, end);
  put(em);
  w.state_buf[end] = STATE_FINISHED;
}

}  // namespace

void emit_track(Workspace& w, TrackOut& out) {
  Emission em{w, out, {}, 0, {}};
  em.measures.set(0, out.size);
  for (int i = 0; i < MAX_TRACK_EVENTS; ++i) {
    switch (event_kind(w.ev_buf[i][EV_CODE])) {
      case EventKind::marker:
        emit_control(em, i);
        break;
      case EventKind::comment:
        emit_comment(em, i);
        break;
      case EventKind::continuation:
        // Written by the comment or exclusive it follows; one that follows
        // neither is dropped, and must never count as a sounding note.
        w.state_buf[i] = STATE_FINISHED;
        break;
      case EventKind::end:
        emit_end_of_track(em, i);
        return;
      case EventKind::command:
        emit_command(em, i);
        break;
      case EventKind::note:
        if (w.step_buf[i] >= w.gate_buf[i]) emit_short_note(em, i);
        else emit_long_note(em, i);
        break;
    }
  }
}

}  // namespace zanto
