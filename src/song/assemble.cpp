#include "song/assemble.h"

#include "driver/messages.h"
#include "driver/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/work_files.h"

namespace zanto {

namespace {

int fail(const char* message) {
  console_err(message);
  return -1;
}

// Copies one work file into the output: `first` bytes, then, when `events`
// is set, 4-byte records up to the first end-of-track record. Deletes it after.
int copy_work_file(File& out, const std::string& output, const std::string& path, int first, bool events) {
  HeapBuffer head(static_cast<std::size_t>(first));
  if (!head.ok()) return fail(msg::no_memory);
  File in = file_open(path, OpenMode::read_only);
  if (!in.is_open()) return fail(msg::tmp_open_error);
  if (file_read(in, head.data, first) != first) return fail(msg::tmp_cannot_read_assembly);
  if (file_write(out, head.data, first) != first) {
    console_err(msg::file_cannot_create, output.c_str());
    return -1;
  }
  if (events) {
    HeapBuffer ev(EVENT_SIZE);
    if (!ev.ok()) return fail(msg::no_memory);
    do {
      if (file_read(in, ev.data, EVENT_SIZE) != EVENT_SIZE) return fail(msg::tmp_cannot_read_assembly);
      if (file_write(out, ev.data, EVENT_SIZE) != EVENT_SIZE) {
        console_err(msg::file_cannot_create, output.c_str());
        return -1;
      }
    } while (ev.data[EV_CODE] != EV_END);
  }
  file_close(in);
  if (file_remove(path) != 0) return fail(msg::tmp_delete_error);
  return 0;
}

}  // namespace

int assemble_song(const std::string& output) {
  console_out("\n\nNOW MAKING FILE %s\n", output.c_str());
  std::string prefix = tmp_prefix();
  File out = file_create(output, OpenMode::write_only);
  if (!out.is_open()) {
    console_err(msg::file_cannot_create, output.c_str());
    return -1;
  }
  if (copy_work_file(out, output, header_work_path(prefix), SONG_HEADER_SIZE, false) != 0) return -1;
  for (int t = 1; t <= track_total; ++t) {
    if (copy_work_file(out, output, track_work_path(prefix, t, 4), TRACK_HEADER_SIZE, true) != 0) return -1;
  }
  if (file_close(out) != 0) {
    console_err(msg::file_cannot_create, output.c_str());
    return -1;
  }
  return 0;
}

int patch_header(const std::string& output) {
  int16_t timebase = new_timebase();
  uint8_t low = static_cast<uint8_t>(timebase & 0xFF);
  uint8_t high = static_cast<uint8_t>((timebase >> 8) & 0xFF);
  File out = file_open(output, OpenMode::write_only);
  if (!out.is_open()) {
    console_err(msg::file_open_error, output.c_str());
    return -1;
  }
  if (file_seek(out, TIMEBASE_LOW_OFFSET) != 0) {
    console_err(msg::file_seek_error, output.c_str());
    return -1;
  }
  if (file_write(out, &low, 1) != 1) return fail(msg::timebase_write_error);
  if (file_flush(out) != 0) return fail(msg::timebase_write_error);
  if (high != 0) {
    if (file_seek(out, TRACK_COUNT_OFFSET) != 0) {
      console_err(msg::file_seek_error, output.c_str());
      return -1;
    }
    uint8_t tracks = is_r36 == 1 ? TRACKS_36 : TRACKS_18;
    if (file_write(out, &tracks, 1) != 1) return fail(msg::track_count_write_error);
    if (file_flush(out) != 0) return fail(msg::track_count_write_error);
  } else if (file_seek(out, TIMEBASE_HIGH_OFFSET) != 0) {
    console_err(msg::file_seek_error, output.c_str());
    return -1;
  }
  if (file_write(out, &high, 1) != 1) return fail(msg::timebase_write_error);
  if (file_close(out) != 0) return fail(msg::timebase_write_error);
  console_line("\nConvert end");
  return 0;
}

}  // namespace zanto
