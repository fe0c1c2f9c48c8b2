#include "song/assemble.h"

#include <new>

#include "common/messages.h"
#include "common/speak.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/replace.h"
#include "song/song_format.h"

namespace zanto {

namespace {

// After a failure: the song begun is dropped, and nothing of it is left.
void discard_output(OutputTarget& target) {
  if (!target.in_memory) replace_abort(target.song);
  target.song = Replacement();
  target.bytes.clear();
  target.at = 0;
  target.open = false;
}

// The output's three calls, on its file or in memory.
long out_write(OutputTarget& target, const uint8_t* p, long n) {
  if (!target.in_memory) return file_write(target.song.file, p, n);
  if (!target.bytes.put(static_cast<size_t>(target.at), p, static_cast<size_t>(n))) throw std::bad_alloc();
  target.at += n;
  return n;
}

int out_seek(OutputTarget& target, int64_t offset) {
  if (!target.in_memory) return file_seek(target.song.file, offset);
  target.at = offset;
  return 0;
}

int out_flush(OutputTarget& target) { return target.in_memory ? 0 : file_flush(target.song.file); }

// Copies one item into the song: `first` bytes, then, when `events` is set,
// 4-byte records up to the first end-of-track record. The item is read in
// one call and what is taken of it written in one. Removes it after.
int copy_item(Job& job, TrackStore& store, OutputTarget& target, int track, int stage, int first, bool events) {
  const std::string& path = item_path(store, track, stage);
  const long room = events ? static_cast<long>(MAX_TRACK_BYTES) + 1 : first;
  HeapBuffer head(static_cast<std::size_t>(room), HeapBuffer::raw, &store.spares);
  if (!head.ok()) return fail(job, msg::no_memory, path);
  WorkIn in;
  if (!item_open(store, track, stage, OpenMode::read_only, in)) return fail(job, msg::tmp_open_error, path);
  long got = item_read(in, head.data, room);
  if (got < first) return fail(job, msg::tmp_cannot_read_assembly, path);
  long n = first;
  if (events) {
    for (;;) {
      if (n + EVENT_SIZE > got) return fail(job, msg::tmp_cannot_read_assembly, path);
      n += EVENT_SIZE;
      if (head.data[n - EVENT_SIZE + EV_CODE] == EV_END) break;
    }
  }
  if (out_write(target, head.data, n) != n) return fail(job, msg::file_cannot_create, target.output);
  item_close(in);
  if (item_remove(store, track, stage) != 0) return fail(job, msg::tmp_delete_error, path);
  return 0;
}

int assemble_into(Job& job, TrackStore& store, OutputTarget& target) {
  if (!target.in_memory && replace_begin(target.output, target.song) != 0) {
    return fail(job, msg::file_cannot_create, target.output);
  }
  target.open = true;
  if (copy_item(job, store, target, HEADER_ITEM, 0, SONG_HEADER_SIZE, false) != 0) return -1;
  for (int t = 1; t <= job.track_total; ++t) {
    if (copy_item(job, store, target, t, 4, TRACK_HEADER_SIZE, true) != 0) return -1;
  }
  if (out_flush(target) != 0) return fail(job, msg::file_cannot_create, target.output);
  return 0;
}

int patch_into(Job& job, OutputTarget& target) {
  const std::string& output = target.output;
  int16_t timebase = job.timebase.ticks;
  uint8_t low = static_cast<uint8_t>(timebase & 0xFF);
  uint8_t high = static_cast<uint8_t>((timebase >> 8) & 0xFF);
  if (out_seek(target, TIMEBASE_LOW_OFFSET) != 0) return fail(job, msg::file_seek_error, output);
  if (out_write(target, &low, 1) != 1) return fail(job, msg::timebase_write_error, output);
  if (out_flush(target) != 0) return fail(job, msg::timebase_write_error, output);
  if (high != 0) {
    // The track count lies just before the high byte, which follows it
    // without another seek. It is the count the song's own header gave,
    // which pass 1 read its tracks by, never one taken from the file's
    // name: a reader of the output then finds every track converted.
    if (out_seek(target, TRACK_COUNT_OFFSET) != 0) return fail(job, msg::file_seek_error, output);
    uint8_t tracks = job.declared_tracks == 36 ? TRACKS_36 : TRACKS_18;
    if (out_write(target, &tracks, 1) != 1) return fail(job, msg::track_count_write_error, output);
    if (out_flush(target) != 0) return fail(job, msg::track_count_write_error, output);
  } else if (out_seek(target, TIMEBASE_HIGH_OFFSET) != 0) {
    return fail(job, msg::file_seek_error, output);
  }
  if (out_write(target, &high, 1) != 1) return fail(job, msg::timebase_write_error, output);
  if (out_flush(target) != 0) return fail(job, msg::timebase_write_error, output);
  return 0;
}

}  // namespace

int assemble_song(Job& job, TrackStore& store, OutputTarget& target) {
  say_named(job, "\n\nNOW MAKING FILE %s\n", job.output);
  discard_output(target);
  target.output = job.output;
  if (assemble_into(job, store, target) != 0) {
    discard_output(target);
    return -1;
  }
  return 0;
}

int patch_header(Job& job, OutputTarget& target) {
  const std::string output = target.output;
  // Only a song just assembled is patched: an existing file is never
  // written in place.
  if (!target.open) {
    discard_output(target);
    return fail(job, msg::file_open_error, output);
  }
  if (patch_into(job, target) != 0) {
    discard_output(target);
    return -1;
  }
  if (!target.in_memory && replace_commit(target.song) != 0) {
    fail(job, msg::file_cannot_create, output);
    discard_output(target);
    return -1;
  }
  target.song = Replacement();
  target.at = 0;
  target.open = false;
  say_line(job, "\nConvert end");
  return 0;
}

}  // namespace zanto
