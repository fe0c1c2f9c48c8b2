#include "expand/same_measure.h"

#include "common/messages.h"
#include "common/speak.h"
#include "platform/heap.h"
#include "song/measure_table.h"
#include "song/song_format.h"
#include "song/track_io.h"

namespace zanto {

namespace {

struct Pass2Track {
  Pass2Track(Job& j, const std::string& source_name, const std::string& output_name)
      : job(j), source_path(source_name), output_path(output_name) {}
  Job& job;
  const std::string& source_path;
  const std::string& output_path;
  WorkIn source;    // the pass-1 item, read by seeking
  WorkOut output;   // the pass-2 item
  BlockWriter out;  // the track as it is built, written into `output`
  int track = 0;
  long events = 0;  // events written; repeat brackets are not counted, pass 3 drops them
  MeasureTable measures;  // starts of this track's measures in `source`
};

// Writes one event, refusing the track once it holds more than the workspace can.
int put_event(Pass2Track& tr, const uint8_t* ev) {
  uint8_t code = ev[EV_CODE];
  if (code != EV_REPEAT_START && code != EV_REPEAT_END && ++tr.events > MAX_TRACK_EVENTS) {
    return fail(tr.job, msg::too_many_events, tr.job.input, tr.track);
  }
  if (writer_put(tr.out, ev, EVENT_SIZE) != 0) {
    return fail_write(tr.job, tr.output, msg::tmp_cannot_create, tr.output_path);
  }
  return 0;
}

// Copies measure m out of the source: its events up to and including its
// measure end, or up to a same-measure event, written as a measure end.
int copy_measure(Pass2Track& tr, int m) {
  if (item_seek(tr.source, tr.measures.at(m)) != 0) return fail(tr.job, msg::tmp_seek_error, tr.source_path);
  uint8_t ev[EVENT_SIZE];
  for (;;) {
    if (item_read(tr.source, ev, EVENT_SIZE) != EVENT_SIZE) return fail(tr.job, msg::tmp_read_failure, tr.source_path);
    if (ev[EV_CODE] == EV_SAME_MEASURE) return put_event(tr, MEASURE_END_EVENT);
    if (put_event(tr, ev) != 0) return -1;
    if (ev[EV_CODE] == EV_MEASURE_END) return 0;
  }
}

// Ends a run: a measure mark, the end, or a repeat bracket, which is not
// counted (a run's events are counted by its length).
constexpr bool ends_run(uint8_t code) {
  return code == EV_MEASURE_END || code == EV_SAME_MEASURE || code == EV_END || code == EV_REPEAT_START ||
         code == EV_REPEAT_END;
}
static_assert(ends_only_from_first_run_end(ends_run));

// A run of events that are not measure marks, the end or repeat brackets,
// written as they stand.
int put_run(Pass2Track& tr, const uint8_t* run, long n) {
  tr.events += n / EVENT_SIZE;
  if (tr.events > MAX_TRACK_EVENTS) {
    return fail(tr.job, msg::too_many_events, tr.job.input, tr.track);
  }
  if (writer_put(tr.out, run, n) != 0) return fail_write(tr.job, tr.output, msg::tmp_cannot_create, tr.output_path);
  return 0;
}

int expand_events(Pass2Track& tr, BlockReader& input) {
  tr.measures.set(0, TRACK_HEADER_SIZE);
  uint32_t source_pos = TRACK_HEADER_SIZE;
  int measure_index = 0;
  bool measure_open = false;
  for (;;) {
    if (long n = reader_run(input, ends_run); n > 0) {
      if (put_run(tr, reader_skip(input, n), n) != 0) return -1;
      source_pos += static_cast<uint32_t>(n);
      measure_open = true;
      continue;
    }
    long got = 0;
    const uint8_t* ev = reader_take(input, EVENT_SIZE, got);
    if (!ev) return fail(tr.job, msg::input_read_failure, tr.job.input);
    uint8_t code = ev[EV_CODE];
    if (code == EV_MEASURE_END) {
      if (put_event(tr, ev) != 0) return -1;
      source_pos += EVENT_SIZE;
      tr.measures.set(++measure_index, source_pos);
      measure_open = false;
    } else if (code == EV_SAME_MEASURE) {
      if (measure_open) {
        // Pass 1 put the same measure end here in the source.
        if (put_event(tr, MEASURE_END_EVENT) != 0) return -1;
        source_pos += EVENT_SIZE;
        tr.measures.set(++measure_index, source_pos);
        measure_open = false;
      }
      int m = same_measure_number(ev);
      if (m > measure_index) m = 0;
      if (copy_measure(tr, m) != 0) return -1;
      tr.measures.set(measure_index, tr.measures.at(m));
      source_pos += EVENT_SIZE;
      tr.measures.set(++measure_index, source_pos);
    } else {
      measure_open = true;
      if (put_event(tr, ev) != 0) return -1;
      source_pos += EVENT_SIZE;
      if (code == EV_END) return 0;
    }
  }
}

}  // namespace

int expand_same_measures(Job& job, TrackStore& store, HeapSpares& spares, BlockReader& input, int track) {
  Pass2Track tr(job, item_path(store, track, 1), item_path(store, track, 2));
  tr.track = track;
  if (!item_open(store, track, 1, OpenMode::read_only, tr.source)) return fail(job, msg::tmp_missing, tr.source_path);
  if (!item_create(store, track, 2, OpenMode::read_write, tr.output)) {
    return fail(job, msg::tmp_cannot_create, tr.output_path);
  }
  HeapBuffer block(WRITE_BLOCK, HeapBuffer::raw, &spares);
  if (!block.ok()) return fail(job, msg::no_memory, tr.output_path);
  tr.out = BlockWriter{&tr.output, block.data, 0};
  long got = 0;
  const uint8_t* header = reader_take(input, TRACK_HEADER_SIZE, got);
  if (!header) return fail(job, msg::input_read_failure, job.input);
  writer_put(tr.out, header, TRACK_HEADER_SIZE);
  if (expand_events(tr, input) != 0) return -1;
  item_close(tr.source);
  if (writer_flush(tr.out) != 0 || item_close(tr.output) != 0) {
    return fail_write(job, tr.output, msg::tmp_cannot_create, tr.output_path);
  }
  if (item_remove(store, track, 1) != 0) return fail(job, msg::tmp_delete_error, tr.source_path);
  return 0;
}

}  // namespace zanto
