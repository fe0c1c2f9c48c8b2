#include "expand/repeats.h"

#include <string>
#include <vector>

#include "common/messages.h"
#include "common/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/work_files.h"

namespace zanto {

namespace {

struct OpenRepeat {
  uint32_t start;  // out_bytes when the repeat start was read
};

// Refuses the track when `out_bytes` would hold more events than the workspace.
int check_size(int track, uint32_t out_bytes) {
  if ((out_bytes - TRACK_HEADER_SIZE) / EVENT_SIZE > static_cast<uint32_t>(MAX_TRACK_EVENTS)) {
    console_err(msg::too_many_events, track);
    return -1;
  }
  return 0;
}

// Appends count - 1 copies of the block [start, end) read back from `out`.
int duplicate_repeat_block(File& out, int track, uint32_t start, uint32_t end, int count, uint32_t& out_bytes) {
  uint32_t n = end - start;
  if (n == 0) return 0;
  HeapBuffer block(n);
  if (!block.ok()) return fail(msg::no_memory);
  for (int copy = 1; copy < count; ++copy) {
    if (check_size(track, out_bytes + n) != 0) return -1;
    if (file_flush(out) != 0) return fail(msg::tmp_cannot_create);
    if (file_seek(out, start) != 0) return fail(msg::tmp_seek_error);
    if (file_read(out, block.data, n) != static_cast<long>(n)) return fail(msg::tmp_read_failure);
    if (file_seek_end(out) != 0) return fail(msg::tmp_seek_error);
    if (file_write(out, block.data, n) != static_cast<long>(n)) return fail(msg::tmp_cannot_create);
    out_bytes += n;
  }
  return 0;
}

int expand_events(File& in, File& out, int track, uint32_t& out_bytes) {
  HeapBuffer ev(EVENT_SIZE);
  if (!ev.ok()) return fail(msg::no_memory);
  std::vector<OpenRepeat> open_repeats;
  for (;;) {
    if (file_read(in, ev.data, EVENT_SIZE) != EVENT_SIZE) return fail(msg::tmp_read_failure);
    uint8_t code = ev.data[EV_CODE];
    if (code == EV_REPEAT_START) {
      open_repeats.push_back({out_bytes});
    } else if (code == EV_REPEAT_END) {
      if (open_repeats.empty()) continue;  // no repeat open: dropped
      uint32_t start = open_repeats.back().start;
      open_repeats.pop_back();
      if (duplicate_repeat_block(out, track, start, out_bytes, ev.data[EV_STEP], out_bytes) != 0) return -1;
    } else {
      if (check_size(track, out_bytes + EVENT_SIZE) != 0) return -1;
      if (file_write(out, ev.data, EVENT_SIZE) != EVENT_SIZE) return fail(msg::tmp_cannot_create);
      out_bytes += EVENT_SIZE;
      if (code == EV_END) return 0;
    }
  }
}

}  // namespace

int expand_repeats(int track) {
  std::string prefix = tmp_prefix();
  std::string in_path = track_work_path(prefix, track, 2);
  File in = open_work_file(in_path, OpenMode::read_only);
  if (!in.is_open()) return fail(msg::tmp_missing);
  File out = create_work_file(track_work_path(prefix, track, 3), OpenMode::read_write);
  if (!out.is_open()) return fail(msg::tmp_cannot_create);
  {
    HeapBuffer header(TRACK_HEADER_SIZE);
    if (!header.ok()) return fail(msg::no_memory);
    if (file_read(in, header.data, TRACK_HEADER_SIZE) != TRACK_HEADER_SIZE) return fail(msg::tmp_read_failure);
    if (file_write(out, header.data, TRACK_HEADER_SIZE) != TRACK_HEADER_SIZE) return fail(msg::tmp_cannot_create);
  }
  uint32_t out_bytes = TRACK_HEADER_SIZE;
  if (expand_events(in, out, track, out_bytes) != 0) return -1;
  // A failed rewrite has printed its own message; the old tool printed
  // "cannot create" after it as well, the one failure with two messages.
  // Both are kept: its users and their scripts see these bytes.
  if (rewrite_track_length(out, out_bytes) != 0) return fail(msg::tmp_cannot_create);
  file_close(in);
  if (file_close(out) != 0) return fail(msg::tmp_cannot_create);
  if (remove_work_file(in_path) != 0) return fail(msg::tmp_delete_error);
  return 0;
}

}  // namespace zanto
