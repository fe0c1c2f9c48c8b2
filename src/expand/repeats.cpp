#include "expand/repeats.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/speak.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/track_io.h"

namespace zanto {

namespace {

static_assert(WRITE_BLOCK >= TRACK_HEADER_SIZE + MAX_TRACK_EVENTS * EVENT_SIZE, "a whole expanded track fits the image");

struct OpenRepeat {
  uint32_t start;  // size of the track built when the repeat start was read
};

// The pass-3 item being built, for messages.
struct Pass3Track {
  Job& job;
  const std::string& path;
  int track;
};

// Refuses the track when `out_bytes` would hold more events than the workspace.
int check_size(const Pass3Track& tr, uint32_t out_bytes) {
  if ((out_bytes - TRACK_HEADER_SIZE) / EVENT_SIZE > static_cast<uint32_t>(MAX_TRACK_EVENTS)) {
    return fail(tr.job, msg::too_many_events, tr.job.input, tr.track);
  }
  return 0;
}

// Appends count - 1 copies of the block [start, end) of the track built so
// far; out.size stays within the image, the size check sees to that.
int duplicate_repeat_block(BlockWriter& out, const Pass3Track& track, uint32_t start, uint32_t end, int count) {
  uint32_t n = end - start;
  if (n == 0) return 0;
  for (int copy = 1; copy < count; ++copy) {
    if (check_size(track, static_cast<uint32_t>(out.size) + n) != 0) return -1;
    std::memcpy(out.data + out.size, out.data + start, n);
    out.size += n;
  }
  return 0;
}

constexpr bool repeat_or_end(uint8_t code) { return code == EV_REPEAT_START || code == EV_REPEAT_END || code == EV_END; }
static_assert(ends_only_from_first_run_end(repeat_or_end));

int expand_events(BlockReader& in, BlockWriter& out, const Pass3Track& track, const std::string& in_path) {
  std::vector<OpenRepeat> open_repeats;
  for (;;) {
    // The events between brackets go across as they stand, a run at a time.
    if (long n = reader_run(in, repeat_or_end); n > 0) {
      if (check_size(track, static_cast<uint32_t>(out.size + n)) != 0) return -1;
      std::memcpy(out.data + out.size, reader_skip(in, n), static_cast<size_t>(n));
      out.size += n;
      continue;
    }
    long got = 0;
    const uint8_t* ev = reader_take(in, EVENT_SIZE, got);
    if (!ev) return fail(track.job, msg::tmp_read_failure, in_path);
    uint8_t code = ev[EV_CODE];
    if (code == EV_REPEAT_START) {
      open_repeats.push_back({static_cast<uint32_t>(out.size)});
    } else if (code == EV_REPEAT_END) {
      if (open_repeats.empty()) continue;  // no repeat open: dropped
      uint32_t start = open_repeats.back().start;
      open_repeats.pop_back();
      if (duplicate_repeat_block(out, track, start, static_cast<uint32_t>(out.size), ev[EV_STEP]) != 0) return -1;
    } else {
      if (check_size(track, static_cast<uint32_t>(out.size) + EVENT_SIZE) != 0) return -1;
      std::memcpy(out.data + out.size, ev, EVENT_SIZE);
      out.size += EVENT_SIZE;
      if (code == EV_END) return 0;
    }
  }
}

}  // namespace

int expand_repeats(Job& job, TrackStore& store, HeapSpares& spares, int track) {
  const std::string& in_path = item_path(store, track, 2);
  const Pass3Track tr{job, item_path(store, track, 3), track};
  WorkIn in;
  if (!item_open(store, track, 2, OpenMode::read_only, in)) return fail(job, msg::tmp_missing, in_path);
  WorkOut out;
  if (!item_create(store, track, 3, OpenMode::read_write, out)) return fail(job, msg::tmp_cannot_create, tr.path);
  // The expanded track is built whole in memory, its repeats copied there.
  HeapBuffer image(WRITE_BLOCK, HeapBuffer::raw, &spares);
  if (!image.ok()) return fail(job, msg::no_memory, tr.path);
  HeapBuffer block(READ_BLOCK, HeapBuffer::raw, &spares);
  if (!block.ok()) return fail(job, msg::no_memory, in_path);
  BlockReader reader = item_reader(in, block.data);
  BlockWriter writer{&out, image.data, 0};
  long got = 0;
  const uint8_t* header = reader_take(reader, TRACK_HEADER_SIZE, got);
  if (!header) return fail(job, msg::tmp_read_failure, in_path);
  writer_put(writer, header, TRACK_HEADER_SIZE);
  if (expand_events(reader, writer, tr, in_path) != 0) return -1;
  set_track_length(image.data, static_cast<uint32_t>(writer.size));
  item_close(in);
  if (writer_flush(writer) != 0 || item_close(out) != 0) return fail_write(job, out, msg::tmp_cannot_create, tr.path);
  if (item_remove(store, track, 2) != 0) return fail(job, msg::tmp_delete_error, in_path);
  return 0;
}

}  // namespace zanto
