#include "song/split.h"

#include "common/messages.h"
#include "common/report.h"
#include "common/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/track_io.h"
#include "song/work_files.h"

namespace zanto {

namespace {

int copy_song_header(BlockReader& input, const std::string& input_name, const std::string& prefix) {
  File header = create_work_file(header_work_path(prefix), OpenMode::write_only);
  if (!header.is_open()) return fail(msg::tmp_cannot_create);
  long got = 0;
  const uint8_t* bytes = reader_take(input, SONG_HEADER_SIZE, got);
  if (!bytes) return fail_named(msg::input_read_failure, input_name);
  declared_tracks = bytes[TRACK_COUNT_OFFSET] == TRACKS_36 ? 36 : 18;
  if (file_write(header, bytes, SONG_HEADER_SIZE) != SONG_HEADER_SIZE) return fail(msg::tmp_cannot_create);
  if (file_close(header) != 0) return fail(msg::tmp_cannot_create);
  return 0;
}

enum class TrackResult { copied, song_ended, failed };

constexpr bool measure_mark_or_end(uint8_t code) { return code == EV_MEASURE_END || code == EV_SAME_MEASURE || code == EV_END; }
static_assert(ends_only_from_first_run_end(measure_mark_or_end));

TrackResult failed_with(const char* message) {
  fail(message);
  return TrackResult::failed;
}

TrackResult cut_short(const std::string& input_name, long got) {
  console_err(msg::input_read_failure_sts, input_name.c_str(), static_cast<int>(got));
  return TrackResult::failed;
}

// Copies track t up to and including its end-of-track event, built in
// memory and written a block at a time.
TrackResult split_track(BlockReader& input, const std::string& input_name, const std::string& prefix, int t) {
  std::string path = track_work_path(prefix, t, no_expand == 1 ? 3 : 1);
  tracks_begun = static_cast<int16_t>(t);
  File file = create_work_file(path, OpenMode::write_only);
  if (!file.is_open()) return failed_with(msg::tmp_cannot_create);
  HeapBuffer block(WRITE_BLOCK, HeapBuffer::raw);
  if (!block.ok()) return failed_with(msg::no_memory);
  BlockWriter out{&file, block.data, 0};
  long got = 0;
  const uint8_t* header = reader_take(input, TRACK_HEADER_SIZE, got);
  if (got == 0) {
    // The song ended cleanly at a track boundary.
    file_close(file);
    if (remove_work_file(path) != 0) return failed_with(msg::tmp_delete_error);
    tracks_begun = static_cast<int16_t>(t - 1);
    return TrackResult::song_ended;
  }
  if (!header) return cut_short(input_name, got);
  writer_put(out, header, TRACK_HEADER_SIZE);
  bool measure_open = false;
  for (;;) {
    // Events that are not measure marks or the end go across a run at a time.
    if (long n = reader_run(input, measure_mark_or_end); n > 0) {
      if (writer_put(out, reader_skip(input, n), n) != 0) return failed_with(msg::tmp_cannot_create);
      measure_open = true;
      continue;
    }
    const uint8_t* ev = reader_take(input, EVENT_SIZE, got);
    if (!ev) return cut_short(input_name, got);
    uint8_t code = ev[EV_CODE];
    if (code == EV_MEASURE_END) {
      measure_open = false;
    } else if (code != EV_SAME_MEASURE) {
      measure_open = true;
    } else if (measure_open) {
      if (writer_put(out, MEASURE_END_EVENT, EVENT_SIZE) != 0) return failed_with(msg::tmp_cannot_create);
      measure_open = false;
    }
    if (writer_put(out, ev, EVENT_SIZE) != 0) return failed_with(msg::tmp_cannot_create);
    if (code == EV_END) break;
  }
  if (writer_flush(out) != 0 || file_close(file) != 0) return failed_with(msg::tmp_cannot_create);
  return TrackResult::copied;
}

}  // namespace

int split_song(const std::string& input_name) {
  console_line("\npass1");
  std::string prefix = tmp_prefix();
  File file = file_open(input_name, OpenMode::read_only);
  if (!file.is_open()) return fail_named(msg::cannot_open_input, input_name);
  // The song is read a block at a time, through every track in turn.
  HeapBuffer block(READ_BLOCK, HeapBuffer::raw);
  if (!block.ok()) return fail(msg::no_memory);
  BlockReader input{&file, block.data, 0, 0};
  if (copy_song_header(input, input_name, prefix) != 0) return -1;
  for (int t = 1; t <= declared_tracks; ++t) {
    progress_tag(t);
    switch (split_track(input, input_name, prefix, t)) {
      case TrackResult::copied:
        break;
      case TrackResult::song_ended:
        track_total = static_cast<int16_t>(t - 1);
        return 0;
      case TrackResult::failed:
        return -1;
    }
  }
  track_total = declared_tracks;
  return 0;
}

}  // namespace zanto
