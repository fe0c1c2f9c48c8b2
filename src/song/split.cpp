/*
 * Cuts a song already held in memory into work items, the 1414-byte header first and then one item
 * per track. split_song turns an earlier reading problem into its message, then passes a single
 * reader to copy_song_header and to split_track in turn, so each starts where the one before
 * stopped and their order is fixed. Events cross in runs, and a measure end is slipped in before a
 * same-measure event while a measure is open. A failure gives its message where it occurs and
 * comes back as -1.
 */
#include "song/split.h"

#include "common/messages.h"
#include "common/speak.h"
#include "platform/heap.h"
#include "song/song_format.h"
#include "song/track_io.h"

namespace zanto {

namespace {

// Any count byte but 0x24 means 18 tracks, 0x00 included. The item is created before the header is
// taken, so a song shorter than 1414 bytes leaves an empty one behind.
int copy_song_header(Job& job, TrackStore& store, BlockReader& input) {
  const std::string& path = item_path(store, HEADER_ITEM, 0);
  WorkOut header;
  if (!item_create(store, HEADER_ITEM, 0, OpenMode::write_only, header)) return fail(job, msg::tmp_cannot_create, path);
  long got = 0;
  const uint8_t* bytes = reader_take(input, SONG_HEADER_SIZE, got);
  if (!bytes) return fail(job, msg::input_read_failure, job.input);
  job.declared_tracks = bytes[TRACK_COUNT_OFFSET] == TRACKS_36 ? 36 : 18;
  if (item_write(header, bytes, SONG_HEADER_SIZE) != SONG_HEADER_SIZE || item_close(header) != 0) {
    return fail_write(job, header, msg::tmp_cannot_create, path);
  }
  return 0;
}

enum class TrackResult { copied, song_ended, failed };

// Repeat brackets are not among these codes: they cross inside a run and so open a measure as
// notes do.
constexpr bool measure_mark_or_end(uint8_t code) { return code == EV_MEASURE_END || code == EV_SAME_MEASURE || code == EV_END; }
static_assert(ends_only_from_first_run_end(measure_mark_or_end));

TrackResult failed_with(Job& job, msg::Id message, const std::string& file, long track = -1) {
  fail(job, message, file, track);
  return TrackResult::failed;
}

TrackResult write_failed(Job& job, const WorkOut& out, const std::string& path) {
  fail_write(job, out, msg::tmp_cannot_create, path);
  return TrackResult::failed;
}

TrackResult cut_short(Job& job, long got) { return failed_with(job, msg::input_read_failure_sts, job.input, got); }

// Copies track t up to and including its end-of-track event, built in
// memory and written a block at a time.
TrackResult split_track(Job& job, TrackStore& store, HeapSpares& spares, BlockReader& input, int t) {
  const int stage = job.no_expand ? 3 : 1;
  const std::string& path = item_path(store, t, stage);
  job.tracks_begun = static_cast<int16_t>(t);
  WorkOut file;
  if (!item_create(store, t, stage, OpenMode::write_only, file)) return failed_with(job, msg::tmp_cannot_create, path);
  HeapBuffer block(WRITE_BLOCK, HeapBuffer::raw, &spares);
  if (!block.ok()) return failed_with(job, msg::no_memory, path);
  BlockWriter out{&file, block.data, 0};
  long got = 0;
  const uint8_t* header = reader_take(input, TRACK_HEADER_SIZE, got);
  if (got == 0) {
    // The song ended cleanly at a track boundary.
    item_close(file);
    if (item_remove(store, t, stage) != 0) return failed_with(job, msg::tmp_delete_error, path);
    // Track t turned out not to exist, so the count set on entry goes back by one.
    job.tracks_begun = static_cast<int16_t>(t - 1);
    return TrackResult::song_ended;
  }
  // From 1 to 43 bytes is a broken header, not the end of the song; the message carries the count.
  if (!header) return cut_short(job, got);
  // The block is empty and 44 bytes fit in it, so no write can happen here and the result needs no
  // check.
  writer_put(out, header, TRACK_HEADER_SIZE);
  bool measure_open = false;
  for (;;) {
    // Events that are not measure marks or the end go across a run at a time.
    if (long n = reader_run(input, measure_mark_or_end); n > 0) {
      if (writer_put(out, reader_skip(input, n), n) != 0) return write_failed(job, file, path);
      // Every event in a run opens the measure, even one that takes no time, such as 0xF5.
      measure_open = true;
      continue;
    }
    const uint8_t* ev = reader_take(input, EVENT_SIZE, got);
    if (!ev) return cut_short(job, got);
    uint8_t code = ev[EV_CODE];
    if (code == EV_MEASURE_END) {
      measure_open = false;
    } else if (code != EV_SAME_MEASURE) {
      measure_open = true;
    } else if (measure_open) {
      // In note, same measure, same measure, the note opened the measure, so FD 00 00 00 goes out
      // before the first mark; the second finds the measure closed and gets none.
      if (writer_put(out, MEASURE_END_EVENT, EVENT_SIZE) != 0) return write_failed(job, file, path);
      measure_open = false;
    }
    if (writer_put(out, ev, EVENT_SIZE) != 0) return write_failed(job, file, path);
    if (code == EV_END) break;
  }
  if (writer_flush(out) != 0 || item_close(file) != 0) return write_failed(job, file, path);
  return TrackResult::copied;
}

}  // namespace

int split_song(Job& job, TrackStore& store, HeapSpares& spares) {
  say_line(job, "\npass1");
  // The song was read before the pass; what went wrong then is told here,
  // where reading it would have met it.
  switch (job.song.problem) {
    case SongBytes::Problem::cannot_open:
      return fail(job, msg::cannot_open_input, job.input);
    case SongBytes::Problem::no_memory:
      return fail(job, msg::no_memory, job.input);
    case SongBytes::Problem::changed:
      return fail(job, msg::input_changed, job.input);
    case SongBytes::Problem::none:
    // The bytes read before the error are still split; the reader fails only when asked past them.
    case SongBytes::Problem::read_error:
      break;
  }
  BlockReader input = memory_reader(job.song.data, static_cast<long>(job.song.size),
                                    job.song.problem == SongBytes::Problem::read_error);
  if (copy_song_header(job, store, input) != 0) return -1;
  for (int t = 1; t <= job.declared_tracks; ++t) {
    progress_tag(job, t);
    switch (split_track(job, store, spares, input, t)) {
      case TrackResult::copied:
        break;
      case TrackResult::song_ended:
        // Fewer tracks than declared is a success: if track 19 is missing the total is 18, and a
        // song of a header alone gives 0.
        job.track_total = static_cast<int16_t>(t - 1);
        return 0;
      case TrackResult::failed:
        return -1;
    }
  }
  job.track_total = job.declared_tracks;
  return 0;
}

}  // namespace zanto
