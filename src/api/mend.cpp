#include "api/mend.h"

#include <cstdint>
#include <vector>

#include "common/messages.h"
#include "common/report.h"
#include "convert/convert.h"
#include "song/song_format.h"
#include "timeline/compare.h"
#include "timeline/player.h"

namespace zanto {

namespace {

// The whole item, or false when it cannot be read.
bool read_item(TrackStore& store, int track, int stage, std::vector<uint8_t>& bytes) {
  WorkIn in;
  if (!item_open(store, track, stage, OpenMode::read_only, in)) return false;
  bytes.clear();
  uint8_t block[4096];
  for (;;) {
    const long got = item_read(in, block, sizeof block);
    if (got < 0) {
      item_close(in);
      return false;
    }
    bytes.insert(bytes.end(), block, block + got);
    if (got < static_cast<long>(sizeof block)) break;
  }
  item_close(in);
  return true;
}

bool write_item(TrackStore& store, int track, int stage, const std::vector<uint8_t>& bytes) {
  WorkOut out;
  if (!item_create(store, track, stage, OpenMode::read_write, out)) return false;
  const long n = static_cast<long>(bytes.size());
  if (item_write(out, bytes.data(), n) != n) {
    item_close(out);
    return false;
  }
  return item_close(out) == 0;
}

bool sounds_as(const Job& job, const std::vector<uint8_t>& input, const std::vector<uint8_t>& converted) {
  InputFacts facts;
  return sounds_as_before(compare_track(0, track_timeline_with_facts(input, facts), track_timeline(converted),
                                        job.timebase.ticks, job.input_timebase));
}

// The track with its brackets and same-measure references played out, as
// the expansion without -rn writes it.
std::vector<uint8_t> written_out(const std::vector<uint8_t>& track) {
  std::vector<uint8_t> bytes(track.begin(), track.begin() + TRACK_HEADER_SIZE);
  for (const TimedEvent& e : expand_structure(timed_events(track_events(track)))) {
    bytes.insert(bytes.end(), e.ev.begin(), e.ev.end());
  }
  return bytes;
}

// Track t converted again from `input` written out, in a store of its own so
// that a track too large that way says nothing; the converted track, or
// nothing when it does not fit or still sounds otherwise.
std::vector<uint8_t> convert_written_out(const Job& job, Workspace& w, int track, const std::vector<uint8_t>& input) {
  Job attempt;
  attempt.log.to_console = false;
  attempt.timebase = job.timebase;
  attempt.input_timebase = job.input_timebase;
  attempt.mend = true;
  attempt.input = job.input;
  TrackStore scratch;
  store_memory(scratch, attempt);
  std::vector<uint8_t> converted;
  if (!write_item(scratch, track, 3, written_out(input))) return {};
  if (convert_track(attempt, scratch, w, track) != 0) return {};
  if (!read_item(scratch, track, 4, converted) || !sounds_as(job, input, converted)) return {};
  return converted;
}

}  // namespace

int convert_timebase_mending(Job& job, TrackStore& store, Workspace& w) {
  say_line(job, "pass4");
  for (int t = 1; t <= job.track_total; ++t) {
    progress_tag(job, t);
    std::vector<uint8_t> input;
    if (!read_item(store, t, 3, input)) return fail(job, msg::tmp_open_error, item_path(store, t, 3));
    if (convert_track(job, store, w, t) != 0) return -1;
    if (!holds_structure(input)) continue;
    std::vector<uint8_t> converted;
    if (!read_item(store, t, 4, converted)) return fail(job, msg::tmp_open_error, item_path(store, t, 4));
    if (sounds_as(job, input, converted)) continue;
    const std::vector<uint8_t> mended = convert_written_out(job, w, t, input);
    if (mended.empty()) continue;  // stays as the old tool writes it; the report says what is heard
    if (!write_item(store, t, 4, mended)) return fail(job, msg::tmp_cannot_create, item_path(store, t, 4));
    job.written_out.push_back(static_cast<int16_t>(t));
  }
  return 0;
}

}  // namespace zanto
