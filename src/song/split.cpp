#include "song/split.h"

#include "common/messages.h"
#include "common/report.h"
#include "common/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/work_files.h"

namespace zanto {

namespace {

int copy_song_header(File& input, const std::string& input_name, const std::string& prefix) {
  File header = create_work_file(header_work_path(prefix), OpenMode::write_only);
  if (!header.is_open()) return fail(msg::tmp_cannot_create);
  HeapBuffer buf(SONG_HEADER_SIZE);
  if (!buf.ok()) return fail(msg::no_memory);
  if (file_read(input, buf.data, SONG_HEADER_SIZE) != SONG_HEADER_SIZE) return fail_named(msg::input_read_failure, input_name);
  declared_tracks = buf.data[TRACK_COUNT_OFFSET] == TRACKS_36 ? 36 : 18;
  if (file_write(header, buf.data, SONG_HEADER_SIZE) != SONG_HEADER_SIZE) return fail(msg::tmp_cannot_create);
  if (file_close(header) != 0) return fail(msg::tmp_cannot_create);
  return 0;
}

enum class TrackResult { copied, song_ended, failed };

// Copies track t up to and including its end-of-track event.
TrackResult split_track(File& input, const std::string& input_name, const std::string& prefix, int t) {
  std::string path = track_work_path(prefix, t, no_expand == 1 ? 3 : 1);
  tracks_begun = static_cast<int16_t>(t);
  File out = create_work_file(path, OpenMode::write_only);
  if (!out.is_open()) {
    fail(msg::tmp_cannot_create);
    return TrackResult::failed;
  }
  {
    HeapBuffer header(TRACK_HEADER_SIZE);
    if (!header.ok()) {
      fail(msg::no_memory);
      return TrackResult::failed;
    }
    long got = file_read(input, header.data, TRACK_HEADER_SIZE);
    if (got == 0) {
      // The song ended cleanly at a track boundary.
      file_close(out);
      if (remove_work_file(path) != 0) {
        fail(msg::tmp_delete_error);
        return TrackResult::failed;
      }
      tracks_begun = static_cast<int16_t>(t - 1);
      return TrackResult::song_ended;
    }
    if (got != TRACK_HEADER_SIZE) {
      console_err(msg::input_read_failure_sts, input_name.c_str(), static_cast<int>(got));
      return TrackResult::failed;
    }
    if (file_write(out, header.data, TRACK_HEADER_SIZE) != TRACK_HEADER_SIZE) {
      fail(msg::tmp_cannot_create);
      return TrackResult::failed;
    }
  }
  // The events of each track go through a 4-byte block of their own from
  // the heap, as in the old tool, so that an allocation that fails prints the
  // memory message where the old tool printed it.
  HeapBuffer ev(EVENT_SIZE);
  if (!ev.ok()) {
    fail(msg::no_memory);
    return TrackResult::failed;
  }
  bool measure_open = false;
  for (;;) {
    long got = file_read(input, ev.data, EVENT_SIZE);
    if (got != EVENT_SIZE) {
      console_err(msg::input_read_failure_sts, input_name.c_str(), static_cast<int>(got));
      return TrackResult::failed;
    }
    uint8_t code = ev.data[EV_CODE];
    if (code == EV_MEASURE_END) {
      measure_open = false;
    } else if (code != EV_SAME_MEASURE) {
      measure_open = true;
    } else if (measure_open) {
      if (file_write(out, MEASURE_END_EVENT, EVENT_SIZE) != EVENT_SIZE) {
        fail(msg::tmp_cannot_create);
        return TrackResult::failed;
      }
      measure_open = false;
    }
    if (file_write(out, ev.data, EVENT_SIZE) != EVENT_SIZE) {
      fail(msg::tmp_cannot_create);
      return TrackResult::failed;
    }
    if (code == EV_END) break;
  }
  if (file_close(out) != 0) {
    fail(msg::tmp_cannot_create);
    return TrackResult::failed;
  }
  return TrackResult::copied;
}

}  // namespace

int split_song(const std::string& input_name) {
  console_line("\npass1");
  std::string prefix = tmp_prefix();
  File input = file_open(input_name, OpenMode::read_only);
  if (!input.is_open()) return fail_named(msg::cannot_open_input, input_name);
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
