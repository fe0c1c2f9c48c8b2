#include "convert/convert.h"

#include <cstdio>
#include <cstring>

#include "convert/emit.h"
#include "convert/workspace.h"
#include "common/messages.h"
#include "common/settings.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/work_files.h"

namespace zanto {

namespace {

int fail(const char* message) {
  console_message(message);
  return -1;
}

// Largest converted track: its length field holds 16 bits.
constexpr uint32_t MAX_TRACK_BYTES = 65535;

// Loads the events of the pass-3 work file into the workspace, scaling their
// times; the timebase comment goes out before the first one is read.
int load_track(File& in, File& out, int track, uint32_t& track_bytes) {
  bool step_phase = false;
  bool gate_phase = false;
  for (int i = 0; i < MAX_TRACK_EVENTS; ++i) {
    if (i == 0 && write_timebase_comment(out, track_bytes) != 0) return -1;
    uint8_t* ev = ev_buf[i];
    if (file_read(in, ev, EVENT_SIZE) != EVENT_SIZE) return fail(msg::tmp_cannot_read);
    uint8_t code = ev[EV_CODE];
    int16_t step = static_cast<int16_t>(ev[EV_STEP] * tb_mul);
    int16_t gate = static_cast<int16_t>(ev[EV_GATE] * tb_mul);
    defer_buf[i] = 0;
    if (tb_div_code == 2) {
      if (!is_step_exempt(code)) step = halve(step, step_phase);
      if (code < FIRST_COMMAND) gate = halve(gate, gate_phase);
    } else if (tb_div_code == 3) {
      if (!is_step_exempt(code)) step = quarter_step(step, step_phase);
      if (code < FIRST_COMMAND) gate = quarter_gate(gate, gate_phase);
    }
    step_buf[i] = step;
    gate_buf[i] = gate;
    since_buf[i] = 0;
    defer_out_buf[i] = 0;
    if (code == EV_END) {
      state_buf[i] = 2;
      return 0;
    }
    state_buf[i] = 0;
  }
  // The workspace is full and the track goes on.
  console_err(msg::too_many_events, track);
  return -1;
}

}  // namespace

int16_t halve(int16_t v, bool& phase) {
  if (v % 2 == 0) return static_cast<int16_t>(v / 2);
  int16_t base = static_cast<int16_t>((v - 1) / 2);
  phase = !phase;
  return static_cast<int16_t>(phase ? base + 2 : base - 1);
}

int16_t quarter_step(int16_t v, bool& phase) {
  int16_t q = static_cast<int16_t>(v >> 2);
  switch (v & 3) {
    case 2:
      phase = !phase;
      return static_cast<int16_t>(phase ? q + 2 : q - 1);
    case 3:
      return static_cast<int16_t>(q + 2);
    default:
      return q;
  }
}

int16_t quarter_gate(int16_t v, bool& phase) {
  int16_t q = static_cast<int16_t>(v >> 2);
  switch (v & 3) {
    case 2:
      phase = !phase;
      return static_cast<int16_t>(phase ? q + 1 : q - 1);
    case 3:
      return static_cast<int16_t>(q + 1);
    default:
      return q;
  }
}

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

int convert_track(int track) {
  std::string prefix = tmp_prefix();
  std::string in_path = track_work_path(prefix, track, 3);
  File in = file_open(in_path, OpenMode::read_only);
  if (!in.is_open()) return fail(msg::tmp_open_error);
  File out = file_create(track_work_path(prefix, track, 4), OpenMode::read_write);
  if (!out.is_open()) return fail(msg::tmp_cannot_create);
  uint32_t track_bytes = 0;
  {
    HeapBuffer header(TRACK_HEADER_SIZE);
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
  if (file_remove(in_path) != 0) return fail(msg::tmp_delete_error);
  return 0;
}

int scale_st_plus(int track) {
  std::string path = track_work_path(tmp_prefix(), track, 4);
  File f = file_open(path, OpenMode::read_write);
  if (!f.is_open()) {
    console_err(msg::file_open_error, path.c_str());
    return -1;
  }
  if (file_seek(f, ST_PLUS_OFFSET) != 0) {
    console_err(msg::file_seek_error, path.c_str());
    return -1;
  }
  uint8_t b = 0;
  if (file_read(f, &b, 1) != 1) {
    console_err(msg::file_read_error, path.c_str());
    return -1;
  }
  b = static_cast<uint8_t>(b * tb_mul);
  if (tb_mul == 5) {
    if (tb_div_code == 2) b = static_cast<uint8_t>(b / 2);
    else if (tb_div_code == 3) b = static_cast<uint8_t>(b / 4);
  }
  if (file_seek(f, ST_PLUS_OFFSET) != 0) {
    console_err(msg::file_seek_error, path.c_str());
    return -1;
  }
  if (file_write(f, &b, 1) != 1) return fail(msg::st_plus_write_error);
  if (file_close(f) != 0) return fail(msg::st_plus_write_error);
  return 0;
}

int convert_timebase() {
  console_line("pass4");
  for (int t = 1; t <= track_total; ++t) {
    if (t == 19) console_out("\n");
    console_out("T%02d ", t);
    pending_from = 0;
    if (convert_track(t) != 0) return -1;
    if (scale_st_plus(t) != 0) return -1;
  }
  return 0;
}

}  // namespace zanto
