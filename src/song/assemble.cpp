#include "song/assemble.h"

#include "common/messages.h"
#include "common/speak.h"
#include "platform/heap.h"
#include "song/song_format.h"

namespace zanto {

namespace {

// The song's bytes in memory.
int memory_begin(OutputTarget&) { return 0; }

long memory_out_write(OutputTarget& target, const uint8_t* p, long n) {
  if (!target.bytes.put(static_cast<size_t>(target.at), p, static_cast<size_t>(n))) {
    target.no_memory = true;
    return -1;
  }
  target.at += n;
  return n;
}

int memory_out_seek(OutputTarget& target, int64_t offset) {
  target.at = offset;
  return 0;
}

int memory_out_flush(OutputTarget&) { return 0; }
int memory_commit(OutputTarget&) { return 0; }
void memory_drop(OutputTarget&) {}

// Records the failure of a write to the output: "not enough memory", about
// the song, when memory ran out; else `message` about the output.
int fail_write(Job& job, const OutputTarget& target, msg::Id message) {
  return target.no_memory ? fail(job, msg::no_memory) : fail(job, message, target.output);
}

// Copies one item into the song: `first` bytes, then, when `events` is set,
// 4-byte records up to the first end-of-track record. The item is read in
// one call and what is taken of it written in one. Removes it after.
int copy_item(Job& job, TrackStore& store, HeapSpares& spares, OutputTarget& target, int track, int stage, int first,
              bool events) {
  const std::string& path = item_path(store, track, stage);
  const long room = events ? static_cast<long>(MAX_TRACK_BYTES) + 1 : first;
  HeapBuffer head(static_cast<std::size_t>(room), HeapBuffer::raw, &spares);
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
  if (target.form->write(target, head.data, n) != n) return fail_write(job, target, msg::file_cannot_create);
  item_close(in);
  if (item_remove(store, track, stage) != 0) return fail(job, msg::tmp_delete_error, path);
  return 0;
}

int assemble_into(Job& job, TrackStore& store, HeapSpares& spares, OutputTarget& target) {
  if (target.form->begin(target) != 0) return fail(job, msg::file_cannot_create, target.output);
  target.open = true;
  if (copy_item(job, store, spares, target, HEADER_ITEM, 0, SONG_HEADER_SIZE, false) != 0) return -1;
  for (int t = 1; t <= job.track_total; ++t) {
    if (copy_item(job, store, spares, target, t, 4, TRACK_HEADER_SIZE, true) != 0) return -1;
  }
  if (target.form->flush(target) != 0) return fail(job, msg::file_cannot_create, target.output);
  return 0;
}

int patch_into(Job& job, OutputTarget& target) {
  const std::string& output = target.output;
  const OutputForm& out = *target.form;
  int16_t timebase = job.timebase.ticks;
  uint8_t low = static_cast<uint8_t>(timebase & 0xFF);
  uint8_t high = static_cast<uint8_t>((timebase >> 8) & 0xFF);
  if (out.seek(target, TIMEBASE_LOW_OFFSET) != 0) return fail(job, msg::file_seek_error, output);
  if (out.write(target, &low, 1) != 1) return fail_write(job, target, msg::timebase_write_error);
  if (out.flush(target) != 0) return fail(job, msg::timebase_write_error, output);
  if (high != 0) {
    // The track count lies just before the high byte, which follows it
    // without another seek. It is the count the song's own header gave,
    // which pass 1 read its tracks by, never one taken from the file's
    // name: a reader of the output then finds every track converted.
    if (out.seek(target, TRACK_COUNT_OFFSET) != 0) return fail(job, msg::file_seek_error, output);
    uint8_t tracks = job.declared_tracks == 36 ? TRACKS_36 : TRACKS_18;
    if (out.write(target, &tracks, 1) != 1) return fail_write(job, target, msg::track_count_write_error);
    if (out.flush(target) != 0) return fail(job, msg::track_count_write_error, output);
  } else if (out.seek(target, TIMEBASE_HIGH_OFFSET) != 0) {
    return fail(job, msg::file_seek_error, output);
  }
  if (out.write(target, &high, 1) != 1) return fail_write(job, target, msg::timebase_write_error);
  if (out.flush(target) != 0) return fail(job, msg::timebase_write_error, output);
  return 0;
}

}  // namespace

const OutputForm MEMORY_OUTPUT = {memory_begin,  memory_out_write, memory_out_seek, memory_out_flush,
                                  memory_commit, memory_drop,      nullptr};

void drop_output(OutputTarget& target) {
  target.form->drop(target);
  target.bytes.clear();
  target.at = 0;
  target.open = false;
  target.no_memory = false;
}

int assemble_song(Job& job, TrackStore& store, HeapSpares& spares, OutputTarget& target) {
  say_named(job, "\n\nNOW MAKING FILE %s\n", job.output);
  drop_output(target);
  target.output = job.output;
  if (assemble_into(job, store, spares, target) != 0) {
    drop_output(target);
    return -1;
  }
  return 0;
}

int patch_header(Job& job, OutputTarget& target) {
  const std::string output = target.output;
  // Only a song just assembled is patched: an existing file is never
  // written in place.
  if (!target.open) {
    drop_output(target);
    return fail(job, msg::file_open_error, output);
  }
  if (patch_into(job, target) != 0) {
    drop_output(target);
    return -1;
  }
  if (target.form->commit(target) != 0) {
    fail(job, msg::file_cannot_create, output);
    drop_output(target);
    return -1;
  }
  target.at = 0;
  target.open = false;
  say_line(job, "\nConvert end");
  return 0;
}

}  // namespace zanto
