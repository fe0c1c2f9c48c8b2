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

// After a failure: the temporary file goes, and so does an output file that
// this run created and that is still empty.
void discard_output(OutputTarget& target) {
  if (!target.replaced.empty()) file_remove(target.written);
  if (!target.created.empty() && file_is_empty(target.created)) file_remove(target.created);
  target = OutputTarget();
}

// Copies one work file into the song: `first` bytes, then, when `events`
// is set, 4-byte records up to the first end-of-track record. Deletes it after.
int copy_work_file(File& song, const std::string& output, const std::string& path, int first, bool events) {
  HeapBuffer head(static_cast<std::size_t>(first));
  if (!head.ok()) return fail(msg::no_memory);
  File in = file_open(path, OpenMode::read_only);
  if (!in.is_open()) return fail(msg::tmp_open_error);
  if (file_read(in, head.data, first) != first) return fail(msg::tmp_cannot_read_assembly);
  if (file_write(song, head.data, first) != first) return fail_named(msg::file_cannot_create, output);
  if (events) {
    HeapBuffer ev(EVENT_SIZE);
    if (!ev.ok()) return fail(msg::no_memory);
    do {
      if (file_read(in, ev.data, EVENT_SIZE) != EVENT_SIZE) return fail(msg::tmp_cannot_read_assembly);
      if (file_write(song, ev.data, EVENT_SIZE) != EVENT_SIZE) return fail_named(msg::file_cannot_create, output);
    } while (ev.data[EV_CODE] != EV_END);
  }
  file_close(in);
  if (file_remove(path) != 0) return fail(msg::tmp_delete_error);
  return 0;
}

// Opens the output name as the song's destination and chooses the file the
// song is written into; the song's file is returned open, or not open after
// the message.
File open_song_file(const std::string& output, OutputTarget& target) {
  bool created = false;
  File out = file_open_keep(output, created);
  if (!out.is_open()) {
    fail_named(msg::file_cannot_create, output);
    return File();
  }
  // Resolved, so that a symbolic link is written through and not replaced.
  std::string real = file_real_path(output);
  if (created) target.created = real.empty() ? output : real;
  File song;
  std::string temp;
  if (!real.empty()) song = file_create_beside(real, out, temp);
  file_close(out);
  if (song.is_open()) {
    target.written = temp;
    target.replaced = real;
    return song;
  }
  song = file_create(output, OpenMode::write_only);
  if (!song.is_open()) {
    fail_named(msg::file_cannot_create, output);
    return File();
  }
  target.written = output;
  return song;
}

int assemble_into(const std::string& output, OutputTarget& target) {
  std::string prefix = tmp_prefix();
  File song = open_song_file(output, target);
  if (!song.is_open()) return -1;
  if (copy_work_file(song, output, header_work_path(prefix), SONG_HEADER_SIZE, false) != 0) return -1;
  for (int t = 1; t <= track_total; ++t) {
    if (copy_work_file(song, output, track_work_path(prefix, t, 4), TRACK_HEADER_SIZE, true) != 0) return -1;
  }
  if (file_close(song) != 0) return fail_named(msg::file_cannot_create, output);
  return 0;
}

int patch_into(const std::string& output, const std::string& path) {
  int16_t timebase = new_timebase();
  uint8_t low = static_cast<uint8_t>(timebase & 0xFF);
  uint8_t high = static_cast<uint8_t>((timebase >> 8) & 0xFF);
  File f = file_open(path, OpenMode::write_only);
  if (!f.is_open()) return fail_named(msg::file_open_error, output);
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
  if (file_close(f) != 0) return fail(msg::timebase_write_error);
  return 0;
}

}  // namespace

int assemble_song(const std::string& output, OutputTarget& target) {
  console_out("\n\nNOW MAKING FILE %s\n", output.c_str());
  target = OutputTarget();
  target.output = output;
  if (assemble_into(output, target) != 0) {
    discard_output(target);
    return -1;
  }
  return 0;
}

int patch_header(OutputTarget& target) {
  const std::string output = target.output;
  if (patch_into(output, target.written) != 0) {
    discard_output(target);
    return -1;
  }
  if (!target.replaced.empty() && file_replace(target.written, target.replaced) != 0) {
    fail_named(msg::file_cannot_create, output);
    discard_output(target);
    return -1;
  }
  target = OutputTarget();
  console_line("\nConvert end");
  return 0;
}

}  // namespace zanto
