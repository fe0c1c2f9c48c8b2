#include "convert/convert.h"

#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "common/report.h"
#include "common/settings.h"
#include "convert/emit.h"
#include "convert/workspace.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/work_files.h"

namespace zanto {

namespace {

// Largest converted track: its length field holds 16 bits.
constexpr uint32_t MAX_TRACK_BYTES = 65535;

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
void scale_times(const uint8_t* ev, const Timebase& tb, Phases& phases, int16_t& step, int16_t& gate) {
  uint8_t code = ev[EV_CODE];
  step = static_cast<int16_t>(ev[EV_STEP] * tb.mul);
  gate = static_cast<int16_t>(ev[EV_GATE] * tb.mul);
  bool divide_step = !takes_no_time(code);
  bool divide_gate = is_note(code);
  if (tb.div_code == DIV_HALVE) {
    if (divide_step) step = halve(step, phases.step);
    if (divide_gate) gate = halve(gate, phases.gate);
  } else if (tb.div_code == DIV_QUARTER) {
    if (divide_step) step = quarter(step, phases.step, STEP_ROUND_UP);
    if (divide_gate) gate = quarter(gate, phases.gate, GATE_ROUND_UP);
  }
}

// The ten events of the "TIMEBASE nnn" comment; adds 4 per event to track_bytes.
int write_timebase_comment(File& out, uint32_t& track_bytes) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", new_timebase());
  char text[21];
  std::snprintf(text, sizeof text, "TIMEBASE %.3s        ", digits);
  for (int k = 0; k < 10; ++k) {
    uint8_t ev[EVENT_SIZE] = {k == 0 ? EV_COMMENT : EV_CONTINUATION, 0, static_cast<uint8_t>(text[2 * k]),
                              static_cast<uint8_t>(text[2 * k + 1])};
    if (emit_event(out, ev, track_bytes) != 0) return -1;
  }
  return 0;
}

// Loads the events of the pass-3 work file into the workspace, scaling their
// times; the timebase comment goes out before the first one is read.
int load_track(File& in, File& out, int track, uint32_t& track_bytes) {
  const Timebase tb = timebase();
  Phases phases;
  for (int i = 0; i < MAX_TRACK_EVENTS; ++i) {
    if (i == 0 && write_timebase_comment(out, track_bytes) != 0) return -1;
    uint8_t* ev = ev_buf[i];
    if (file_read(in, ev, EVENT_SIZE) != EVENT_SIZE) return fail(msg::tmp_cannot_read);
    defer_buf[i] = 0;
    scale_times(ev, tb, phases, step_buf[i], gate_buf[i]);
    since_buf[i] = 0;
    defer_out_buf[i] = 0;
    if (ev[EV_CODE] == EV_END) {
      state_buf[i] = STATE_END;
      return 0;
    }
    state_buf[i] = STATE_PENDING;
  }
  // The workspace is full and the track goes on.
  console_err(msg::too_many_events, track);
  return -1;
}

// Rescales byte 6 of the converted track's header.
int scale_st_plus(int track) {
  std::string path = track_work_path(tmp_prefix(), track, 4);
  File f = open_work_file(path, OpenMode::read_write);
  if (!f.is_open()) return fail_named(msg::file_open_error, path);
  if (file_seek(f, ST_PLUS_OFFSET) != 0) return fail_named(msg::file_seek_error, path);
  uint8_t b = 0;
  if (file_read(f, &b, 1) != 1) return fail_named(msg::file_read_error, path);
  // The product is cut to 8 bits before it is divided, as the old tool did:
  // ST+ 60 at 120 ticks gives (300 mod 256) / 2 = 22, not 150. Kept, because
  // the songs it converted hold these bytes and a rerun must give the same.
  const Timebase tb = timebase();
  b = static_cast<uint8_t>(b * tb.mul);
  if (tb.mul == 5) {
    if (tb.div_code == DIV_HALVE) b = static_cast<uint8_t>(b / 2);
    else if (tb.div_code == DIV_QUARTER) b = static_cast<uint8_t>(b / 4);
  }
  if (file_seek(f, ST_PLUS_OFFSET) != 0) return fail_named(msg::file_seek_error, path);
  if (file_write(f, &b, 1) != 1) return fail(msg::st_plus_write_error);
  if (file_close(f) != 0) return fail(msg::st_plus_write_error);
  return 0;
}

}  // namespace

int convert_track(int track) {
  std::string prefix = tmp_prefix();
  std::string in_path = track_work_path(prefix, track, 3);
  File in = open_work_file(in_path, OpenMode::read_only);
  if (!in.is_open()) return fail(msg::tmp_open_error);
  File out = create_work_file(track_work_path(prefix, track, 4), OpenMode::read_write);
  if (!out.is_open()) return fail(msg::tmp_cannot_create);
  uint32_t track_bytes = 0;
  {
    HeapBuffer header(TRACK_HEADER_SIZE);
    // The old tool's text for this one failure lacks a syllable; it is kept
    // as it printed it, for the users and scripts that know its messages.
    if (!header.ok()) return fail(msg::no_memory_short);
    if (file_read(in, header.data, TRACK_HEADER_SIZE) != TRACK_HEADER_SIZE) return fail(msg::tmp_cannot_read);
    if (file_write(out, header.data, TRACK_HEADER_SIZE) != TRACK_HEADER_SIZE) return fail(msg::tmp_cannot_create);
    track_bytes = TRACK_HEADER_SIZE;
  }
  HeapBuffer ev(EVENT_SIZE);
  if (!ev.ok()) return fail(msg::no_memory);
  if (load_track(in, out, track, track_bytes) != 0) return -1;
  file_close(in);
  if (emit_track(out, ev.data, track_bytes) != 0) return -1;
  if (track_bytes > MAX_TRACK_BYTES) {
    console_err(msg::track_too_large, track);
    return -1;
  }
  if (rewrite_track_length(out, track_bytes) != 0) return -1;
  if (file_close(out) != 0) return fail(msg::tmp_cannot_create);
  if (remove_work_file(in_path) != 0) return fail(msg::tmp_delete_error);
  return 0;
}

int convert_timebase() {
  console_line("pass4");
  for (int t = 1; t <= track_total; ++t) {
    progress_tag(t);
    pending_from = 0;
    if (convert_track(t) != 0) return -1;
    if (scale_st_plus(t) != 0) return -1;
  }
  return 0;
}

}  // namespace zanto
