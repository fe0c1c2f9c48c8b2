#include "song/assemble.h"

#include "common/messages.h"
#include "common/report.h"
#include "common/settings.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/replace.h"
#include "song/song_format.h"
#include "song/work_files.h"

namespace zanto {

namespace {

// After a failure: the replacement is dropped, and nothing of it is left.
void discard_output(OutputTarget& target) {
  replace_abort(target.song);
  target = OutputTarget();
}

// Copies one work file into the song: `first` bytes, then, when `events`
// is set, 4-byte records up to the first end-of-track record. The work file
// is read in one call and what is taken of it written in one. Deletes it after.
int copy_work_file(File& song, const std::string& output, const std::string& path, int first, bool events) {
  const long room = events ? static_cast<long>(MAX_TRACK_BYTES) + 1 : first;
  HeapBuffer head(static_cast<std::size_t>(room), HeapBuffer::raw);
  if (!head.ok()) return fail(msg::no_memory);
  File in = open_work_file(path, OpenMode::read_only);
  if (!in.is_open()) return fail(msg::tmp_open_error);
  long got = file_read(in, head.data, room);
  if (got < first) return fail(msg::tmp_cannot_read_assembly);
  long n = first;
  if (events) {
    for (;;) {
      if (n + EVENT_SIZE > got) return fail(msg::tmp_cannot_read_assembly);
      n += EVENT_SIZE;
      if (head.data[n - EVENT_SIZE + EV_CODE] == EV_END) break;
    }
  }
  if (file_write(song, head.data, n) != n) return fail_named(msg::file_cannot_create, output);
  file_close(in);
  if (remove_work_file(path) != 0) return fail(msg::tmp_delete_error);
  return 0;
}

int assemble_into(const std::string& output, OutputTarget& target) {
  std::string prefix = tmp_prefix();
  if (replace_begin(output, target.song) != 0) return fail_named(msg::file_cannot_create, output);
  File& song = target.song.file;
  if (copy_work_file(song, output, header_work_path(prefix), SONG_HEADER_SIZE, false) != 0) return -1;
  for (int t = 1; t <= track_total; ++t) {
    if (copy_work_file(song, output, track_work_path(prefix, t, 4), TRACK_HEADER_SIZE, true) != 0) return -1;
  }
  if (file_flush(song) != 0) return fail_named(msg::file_cannot_create, output);
  return 0;
}

int patch_into(const std::string& output, File& f) {
  int16_t timebase = new_timebase();
  uint8_t low = static_cast<uint8_t>(timebase & 0xFF);
  uint8_t high = static_cast<uint8_t>((timebase >> 8) & 0xFF);
  if (file_seek(f, TIMEBASE_LOW_OFFSET) != 0) return fail_named(msg::file_seek_error, output);
  if (file_write(f, &low, 1) != 1) return fail(msg::timebase_write_error);
  if (file_flush(f) != 0) return fail(msg::timebase_write_error);
  if (high != 0) {
    // The track count lies just before the high byte, which follows it
    // without another seek.
    if (file_seek(f, TRACK_COUNT_OFFSET) != 0) return fail_named(msg::file_seek_error, output);
    uint8_t tracks = is_r36 == 1 ? TRACKS_36 : TRACKS_18;
    if (file_write(f, &tracks, 1) != 1) return fail(msg::track_count_write_error);
    if (file_flush(f) != 0) return fail(msg::track_count_write_error);
  } else if (file_seek(f, TIMEBASE_HIGH_OFFSET) != 0) {
    return fail_named(msg::file_seek_error, output);
  }
  if (file_write(f, &high, 1) != 1) return fail(msg::timebase_write_error);
  if (file_flush(f) != 0) return fail(msg::timebase_write_error);
  return 0;
}

}  // namespace

int assemble_song(const std::string& output, OutputTarget& target) {
  console_out("\n\nNOW MAKING FILE %s\n", output.c_str());
  discard_output(target);
  target.output = output;
  if (assemble_into(output, target) != 0) {
    discard_output(target);
    return -1;
  }
  return 0;
}

int patch_header(OutputTarget& target) {
  const std::string output = target.output;
  // Only a song just assembled is patched: an existing file is never
  // written in place.
  if (!target.song.file.is_open()) {
    discard_output(target);
    return fail_named(msg::file_open_error, output);
  }
  if (patch_into(output, target.song.file) != 0) {
    discard_output(target);
    return -1;
  }
  if (replace_commit(target.song) != 0) {
    fail_named(msg::file_cannot_create, output);
    discard_output(target);
    return -1;
  }
  target = OutputTarget();
  console_line("\nConvert end");
  return 0;
}

}  // namespace zanto
