#include "engine/mend.h"

#include <cstdint>
#include <vector>

#include "common/messages.h"
#include "common/speak.h"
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

// The item made anew of `bytes`; 0, or -1 after its message.
int write_item(Job& job, TrackStore& store, int track, int stage, const std::vector<uint8_t>& bytes) {
  const std::string& path = item_path(store, track, stage);
  WorkOut out;
  if (!item_create(store, track, stage, OpenMode::read_write, out)) return fail(job, msg::tmp_cannot_create, path);
  const long n = static_cast<long>(bytes.size());
  if (item_write(out, bytes.data(), n) != n) {
    item_close(out);
    return fail_write(job, out, msg::tmp_cannot_create, path);
  }
  if (item_close(out) != 0) return fail_write(job, out, msg::tmp_cannot_create, path);
  return 0;
}

// The two tracks compared, played out within the budget a comparison of
// their sizes has; false where they play out to more.
bool judged(const Job& job, const Timebase& tb, const std::vector<uint8_t>& input,
            const std::vector<uint8_t>& converted, TrackComparison& c) {
  size_t budget = played_events_budget(input.size(), converted.size());
  InputFacts facts;
  Timeline a, b;
  if (!track_timeline_with_facts(input, budget, a, facts) || !track_timeline(converted, budget, b)) return false;
  c = compare_track(0, std::move(a), std::move(b), tb.ticks, job.input_timebase);
  return true;
}

// The track with its brackets and same-measure references played out, as
// the expansion without -rn writes it; empty where that is more events than
// a track can hold.
std::vector<uint8_t> written_out(const std::vector<uint8_t>& track) {
  std::vector<TimedEvent> played;
  if (!expand_structure(timed_events(track_events(track)), MAX_TRACK_EVENTS, played)) return {};
  std::vector<uint8_t> bytes(track.begin(), track.begin() + TRACK_HEADER_SIZE);
  for (const TimedEvent& e : played) bytes.insert(bytes.end(), e.ev.begin(), e.ev.end());
  return bytes;
}

// `track` (a pass-3 item) converted as track t at `tb`, in a store of its own
// so that a track too large says nothing; empty when it does not convert.
std::vector<uint8_t> convert_alone(const Job& job, const Timebase& tb, bool mend, Workspace& w, int t,
                                   const std::vector<uint8_t>& track) {
  Job attempt;
  attempt.log.keep = false;
  attempt.timebase = tb;
  attempt.input_timebase = job.input_timebase;
  attempt.input = job.input;
  w.mend = mend;
  TrackStore scratch;
  store_memory(scratch);
  std::vector<uint8_t> converted;
  if (write_item(attempt, scratch, t, 3, track) != 0 || convert_track(attempt, scratch, w, t) != 0 ||
      !read_item(scratch, t, 4, converted)) {
    return {};
  }
  return converted;
}

// Where they play out to more events than a comparison takes, they are
// taken as alike: the old tool's bytes stay.
bool same_sound(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a == b) return true;
  size_t budget = played_events_budget(a.size(), b.size());
  Timeline x, y;
  if (!track_timeline(a, budget, x) || !track_timeline(b, budget, y)) return true;
  return x.sounds == y.sounds && x.cues == y.cues;
}

// Whether the brackets and references that -rn keeps make track t sound
// otherwise than the input. At 60 and 120 every time is rounded, in the
// stored order where they are kept, so the question is put at the timebase
// before the division (240), where every time scales exactly.
bool kept_structure_changes_it(const Job& job, Workspace& w, int t, const std::vector<uint8_t>& input,
                               const std::vector<uint8_t>& converted) {
  TrackComparison c;
  if (job.timebase.div_code == DIV_NONE) return judged(job, job.timebase, input, converted, c) && !sounds_as_before(c);
  const Timebase whole = make_timebase(job.timebase.mul, DIV_NONE);
  const std::vector<uint8_t> at_whole = convert_alone(job, whole, true, w, t, input);
  return !at_whole.empty() && judged(job, whole, input, at_whole, c) && !sounds_as_before(c);
}

// A track written out is taken where it sounds as the input: exactly, or at
// 60 and 120 with no strike added or missing.
bool sounds_right(const Job& job, const std::vector<uint8_t>& input, const std::vector<uint8_t>& converted) {
  TrackComparison c;
  if (!judged(job, job.timebase, input, converted, c)) return false;
  return job.timebase.div_code == DIV_NONE ? sounds_as_before(c) : c.added + c.missing == 0;
}

}  // namespace

int convert_timebase_mending(Job& job, TrackStore& store, Workspace& w) {
  say_line(job, "pass4");
  for (int t = 1; t <= job.track_total; ++t) {
    progress_tag(job, t);
    std::vector<uint8_t> input, plain;
    if (!read_item(store, t, 3, input)) return fail(job, msg::tmp_open_error, item_path(store, t, 3));
    // As the old tool writes it; mended where that sounds otherwise (the
    // mended conversion changes nothing else, so where the two sound alike
    // nothing needed it and the old tool's bytes stay).
    w.mend = false;
    if (convert_track(job, store, w, t) != 0) return -1;
    if (!read_item(store, t, 4, plain)) return fail(job, msg::tmp_open_error, item_path(store, t, 4));
    std::vector<uint8_t> mended = convert_alone(job, job.timebase, true, w, t, input);
    if (mended.empty() || same_sound(plain, mended)) mended = plain;
    if (job.no_expand && holds_structure(input) && kept_structure_changes_it(job, w, t, input, mended)) {
      const std::vector<uint8_t> out = written_out(input);
      std::vector<uint8_t> played = out.empty() ? out : convert_alone(job, job.timebase, true, w, t, out);
      // Where it does not fit written out, it stays with its brackets; the
      // report says what is heard.
      if (!played.empty() && sounds_right(job, input, played)) mended = std::move(played);
    }
    if (mended == plain) continue;
    if (write_item(job, store, t, 4, mended) != 0) return -1;
  }
  return 0;
}

SongComparison comparison_unmended(const Request& request, std::span<const uint8_t> input) {
  Request plain = request;
  plain.mend = false;
  plain.console = nullptr;
  plain.keep_log = false;
  plain.store_form = nullptr;
  plain.output_form = nullptr;
  plain.workspace = nullptr;
  plain.song = SongBytes{input.data(), input.size(), SongBytes::Problem::none};
  const Conversion done = convert(plain);
  if (!converted(done)) return {};
  return compare_songs(input, {done.song.data, done.song.size}, done.output_timebase, done.input_timebase);
}

}  // namespace zanto
