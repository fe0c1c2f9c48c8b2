#include "convert/convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/speak.h"
#include "convert/emit.h"
#include "convert/held_notes.h"
#include "convert/workspace.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/track_io.h"

namespace zanto {

namespace {

// Remainders of a division are rounded up and down in turn; each of steps
// and gates keeps its own turn, from the start of every track.
struct Phases {
  bool step = false;
  bool gate = false;
};

// Half of v; odd values go alternately 2 up and 1 down, so that two odd
// values in a row keep their exact sum.
int16_t halve(int16_t v, bool& phase) {
  if (v % 2 == 0) return static_cast<int16_t>(v / 2);
  int16_t base = static_cast<int16_t>((v - 1) / 2);
  phase = !phase;
  return static_cast<int16_t>(phase ? base + 2 : base - 1);
}

// How far a quartered remainder rounds up: steps by 2, gates by 1.
constexpr int16_t STEP_ROUND_UP = 2;
constexpr int16_t GATE_ROUND_UP = 1;

// A quarter of v; a remainder of 2 goes alternately `up` up and 1 down, a
// remainder of 3 always `up` up.
int16_t quarter(int16_t v, bool& phase, int16_t up) {
  int16_t q = static_cast<int16_t>(v >> 2);
  switch (v & 3) {
    case 2:
      phase = !phase;
      return static_cast<int16_t>(phase ? q + up : q - 1);
    case 3:
      return static_cast<int16_t>(q + up);
    default:
      return q;
  }
}

// Step and gate of `ev` at the new timebase. Every time is multiplied; only
// the steps of events that take time and the gates of notes are divided.
// The division is a parameter, so that the loop over a track has no choice
// of it at every event.
template <int16_t div_code>
void scale_times(const uint8_t* ev, int mul, Phases& phases, int16_t& step, int16_t& gate) {
  uint8_t code = ev[EV_CODE];
  step = static_cast<int16_t>(ev[EV_STEP] * mul);
  gate = static_cast<int16_t>(ev[EV_GATE] * mul);
  bool divide_step = !takes_no_time(code);
  bool divide_gate = is_note(code);
  if constexpr (div_code == DIV_HALVE) {
    if (divide_step) step = halve(step, phases.step);
    if (divide_gate) gate = halve(gate, phases.gate);
  } else if constexpr (div_code == DIV_QUARTER) {
    if (divide_step) step = quarter(step, phases.step, STEP_ROUND_UP);
    if (divide_gate) gate = quarter(gate, phases.gate, GATE_ROUND_UP);
  }
}

// Scales the times of the first `events` events up to the end of track,
// summing the steps of those that take time into ticks_buf as it goes: the
// index of the end, or -1 when there is none among them.
template <int16_t div_code>
int scale_track(Workspace& w, int events, int mul) {
  const uint8_t(*const ev_buf)[4] = w.ev_buf;
  int16_t* const step_buf = w.step_buf;
  int16_t* const gate_buf = w.gate_buf;
  int32_t* const ticks_buf = w.ticks_buf;
  Phases phases;
  int32_t ticks = 0;
  for (int i = 0; i < events; ++i) {
    const uint8_t* ev = ev_buf[i];
    scale_times<div_code>(ev, mul, phases, step_buf[i], gate_buf[i]);
    ticks_buf[i] = ticks;
    if (ev[EV_CODE] == EV_END) return i;
    if (!takes_no_time(ev[EV_CODE])) ticks += step_buf[i];
  }
  return -1;
}

// The ten events of the "TIMEBASE nnn" comment.
void emit_timebase_comment(const Timebase& tb, TrackOut& out) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", tb.ticks);
  char text[21];
  std::snprintf(text, sizeof text, "TIMEBASE %.3s        ", digits);
  for (int k = 0; k < 10; ++k) {
    uint8_t ev[EVENT_SIZE] = {k == 0 ? EV_COMMENT : EV_CONTINUATION, 0, static_cast<uint8_t>(text[2 * k]),
                              static_cast<uint8_t>(text[2 * k + 1])};
    emit_event(out, ev);
  }
}

// Loads the `n` bytes of events of the pass-3 work file, read into ev_buf,
// scaling their times.
int load_track(Job& job, Workspace& w, long n, int track, const std::string& path) {
  const int events = static_cast<int>(std::min<long>(n / EVENT_SIZE, MAX_TRACK_EVENTS));
  const Timebase tb = job.timebase;
  int end = tb.div_code == DIV_HALVE     ? scale_track<DIV_HALVE>(w, events, tb.mul)
            : tb.div_code == DIV_QUARTER ? scale_track<DIV_QUARTER>(w, events, tb.mul)
                                         : scale_track<DIV_NONE>(w, events, tb.mul);
  if (end >= 0) {
    std::memset(w.state_buf, STATE_PENDING, static_cast<size_t>(end));
    w.state_buf[end] = STATE_END;
    begin_held_notes_summed(w, end);
    return 0;
  }
  // The item ended before its end of track.
  if (events < MAX_TRACK_EVENTS) return fail(job, msg::tmp_cannot_read, path);
  // The workspace is full and the track goes on.
  return fail(job, msg::too_many_events, job.input, track);
}

// ST+ (byte 6 of the track header) at the new timebase.
uint8_t scale_st_plus(const Timebase& tb, uint8_t b) {
  // The product is cut to 8 bits before it is divided, as the old tool did:
  // ST+ 60 at 120 ticks gives (300 mod 256) / 2 = 22, not 150. Kept, because
  // the songs it converted hold these bytes and a rerun must give the same.
  b = static_cast<uint8_t>(b * tb.mul);
  if (tb.mul == 5) {
    if (tb.div_code == DIV_HALVE) b = static_cast<uint8_t>(b / 2);
    else if (tb.div_code == DIV_QUARTER) b = static_cast<uint8_t>(b / 4);
  }
  return b;
}

}  // namespace

int convert_track(Job& job, TrackStore& store, Workspace& w, int track) {
  const std::string& in_path = item_path(store, track, 3);
  const std::string& out_path = item_path(store, track, 4);
  WorkIn in;
  if (!item_open(store, track, 3, OpenMode::read_only, in)) return fail(job, msg::tmp_open_error, in_path);
  WorkOut out;
  if (!item_create(store, track, 4, OpenMode::read_write, out)) return fail(job, msg::tmp_cannot_create, out_path);
  // The pass-3 item is read whole into the workspace, where its events are
  // loaded in place; the converted track is built in the image from its
  // header on and written in one call.
  HeapBuffer image(WRITE_BLOCK, HeapBuffer::raw, &w.spares);
  // The old tool's text for this one failure lacks a syllable; it is kept
  // as it printed it, for the users and scripts that know its messages.
  if (!image.ok()) return fail(job, msg::no_memory_short, out_path);
  long got = item_read(in, w.track_in, TRACK_IN_SIZE);
  if (got < TRACK_HEADER_SIZE) return fail(job, msg::tmp_cannot_read, in_path);
  std::memcpy(image.data, w.track_in, TRACK_HEADER_SIZE);
  if (load_track(job, w, got - TRACK_HEADER_SIZE, track, in_path) != 0) return -1;
  item_close(in);
  image.data[ST_PLUS_OFFSET] = scale_st_plus(job.timebase, image.data[ST_PLUS_OFFSET]);
  TrackOut track_out{image.data, TRACK_HEADER_SIZE};
  emit_timebase_comment(job.timebase, track_out);
  emit_track(w, track_out);
  if (track_out.size > MAX_TRACK_BYTES) return fail(job, msg::track_too_large, job.input, track);
  set_track_length(image.data, track_out.size);
  const long size = static_cast<long>(track_out.size);
  if (item_write(out, image.data, size) != size) return fail_write(job, out, msg::tmp_cannot_create, out_path);
  if (item_close(out) != 0) return fail_write(job, out, msg::tmp_cannot_create, out_path);
  if (item_remove(store, track, 3) != 0) return fail(job, msg::tmp_delete_error, in_path);
  return 0;
}

int convert_timebase(Job& job, TrackStore& store, Workspace& w) {
  say_line(job, "pass4");
  w.mend = false;
  for (int t = 1; t <= job.track_total; ++t) {
    progress_tag(job, t);
    if (convert_track(job, store, w, t) != 0) return -1;
  }
  return 0;
}

}  // namespace zanto
