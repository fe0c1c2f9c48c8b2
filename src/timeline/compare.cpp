#include "timeline/compare.h"

#include "song/song_format.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace zanto {

void ShiftRange::add(int64_t shift, int64_t at) {
  if (!any || shift < min) min = shift, min_at = at;
  if (!any || shift > max) max = shift, max_at = at;
  any = true;
}

namespace {

// Notes pair within a group of one key and one velocity.
int group_of(const Sound& s) { return s.key << 8 | s.velocity; }

// Where a track's timing stands at each input time, from the pairs that are
// certain: shifts at input times, kept sorted, one per time.
struct Anchors {
  std::vector<std::pair<int64_t, int64_t>> at;  // input time, shift

  void add(int64_t time, int64_t shift) { at.emplace_back(time, shift); }

  // Sorted by time; of several at one time the smallest shift in size stays,
  // so that a single moved note does not lead the rest astray.
  void settle() {
    std::sort(at.begin(), at.end(), [](const auto& x, const auto& y) {
      return std::tuple(x.first, std::llabs(x.second)) < std::tuple(y.first, std::llabs(y.second));
    });
    at.erase(std::unique(at.begin(), at.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
             at.end());
  }

  // The shift of the latest anchor at or before `time` (the first one before
  // any; 0 without anchors).
  int64_t expected(int64_t time) const {
    if (at.empty()) return 0;
    auto it = std::upper_bound(at.begin(), at.end(), time, [](int64_t t, const auto& a) { return t < a.first; });
    return it == at.begin() ? it->second : std::prev(it)->second;
  }
};

// The indices of a timeline's sounds grouped by key and velocity, each group
// in order of start (the order of the sounds).
std::vector<int> by_key_and_velocity(const Timeline& tl) {
  std::vector<uint64_t> packed(tl.sounds.size());
  for (size_t k = 0; k < packed.size(); ++k) {
    packed[k] = static_cast<uint64_t>(group_of(tl.sounds[k])) << 32 | k;
  }
  std::sort(packed.begin(), packed.end());
  std::vector<int> order(packed.size());
  for (size_t k = 0; k < packed.size(); ++k) order[k] = static_cast<int>(packed[k] & 0xFFFFFFFFu);
  return order;
}

// Above this many steps a group of unequal sides pairs in order and leaves
// its last notes unmatched: no song of real music comes near it.
constexpr size_t MAX_ALIGNMENT_STEPS = size_t{1} << 24;

// The notes of one key and velocity where one side holds `d` more: the
// shorter side's notes pair in order with as many of the longer side's, the
// `d` left out chosen so that the largest shift of a pair is least (no
// in-order pairing that leaves only `d` out claims less), and of those the
// sum of the pairs' distances from the expected shift. `cost(l, s)` is the
// shift's size and that distance for the longer side's l-th note and the
// shorter side's s-th.
struct Cost {
  int64_t largest = 0;
  int64_t sum = 0;
  bool operator<(const Cost& o) const { return std::tie(largest, sum) < std::tie(o.largest, o.sum); }
};

template <typename CostOf>
std::vector<std::pair<size_t, size_t>> align(size_t longer, size_t shorter, const CostOf& cost) {
  const size_t d = longer - shorter;
  std::vector<std::pair<size_t, size_t>> pairs;
  if ((shorter + 1) * (d + 1) > MAX_ALIGNMENT_STEPS) {
    // In order, leaving a note out where the next one lies nearer, while any
    // may still be left out.
    size_t skipped = 0;
    for (size_t s = 0; s < shorter; ++s) {
      while (skipped < d && cost(s + skipped + 1, s).sum < cost(s + skipped, s).sum) ++skipped;
      pairs.emplace_back(s + skipped, s);
    }
    return pairs;
  }
  // best[s]: least cost with j of the shorter side's notes paired and s of the
  // longer side's left out; paired[j][s] whether the last step paired.
  std::vector<Cost> best(d + 1);
  std::vector<uint8_t> paired((shorter + 1) * (d + 1), 0);
  for (size_t j = 1; j <= shorter; ++j) {
    for (size_t s = 0; s <= d; ++s) {
      const Cost c = cost(j - 1 + s, j - 1);
      const Cost pair{std::max(best[s].largest, c.largest), best[s].sum + c.sum};
      if (s > 0 && best[s - 1] < pair) {
        best[s] = best[s - 1];
      } else {
        best[s] = pair;
        paired[j * (d + 1) + s] = 1;
      }
    }
  }
  for (size_t j = shorter, s = d; j > 0;) {
    if (paired[j * (d + 1) + s]) {
      pairs.emplace_back(j - 1 + s, j - 1);
      --j;
    } else {
      --s;
    }
  }
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

// One group whose sides hold unequal numbers of notes: its pairs, and the
// longer side's notes left without a match, added to `pairs`.
void add_group(const std::vector<int>& in, const std::vector<int>& out, const Timeline& input,
               const Timeline& converted, int64_t scale, const Anchors& anchors, std::vector<NotePair>& pairs) {
  auto shift = [&](int i, int o) {
    return PER_TICK * converted.sounds[o].start - scale * input.sounds[i].start;
  };
  auto distance = [&](int i, int o) {
    const int64_t sh = shift(i, o);
    return Cost{std::llabs(sh), std::llabs(sh - anchors.expected(scale * input.sounds[i].start))};
  };
  const bool input_longer = in.size() > out.size();
  const std::vector<int>& longer = input_longer ? in : out;
  const std::vector<int>& shorter = input_longer ? out : in;
  auto matched = align(longer.size(), shorter.size(), [&](size_t l, size_t s) {
    return input_longer ? distance(longer[l], shorter[s]) : distance(shorter[s], longer[l]);
  });
  size_t next = 0;
  for (const auto& [l, s] : matched) {
    for (; next < l; ++next) pairs.push_back(input_longer ? NotePair{longer[next], -1} : NotePair{-1, longer[next]});
    pairs.push_back(input_longer ? NotePair{longer[l], shorter[s]} : NotePair{shorter[s], longer[l]});
    next = l + 1;
  }
  for (; next < longer.size(); ++next) {
    pairs.push_back(input_longer ? NotePair{longer[next], -1} : NotePair{-1, longer[next]});
  }
}

std::vector<NotePair> pair_notes(const Timeline& in, const Timeline& out, int64_t scale) {
  const std::vector<int> a = by_key_and_velocity(in), b = by_key_and_velocity(out);
  // The groups: [from, to) of each side, matched by key and velocity.
  struct Group {
    size_t a_from, a_to, b_from, b_to;
  };
  std::vector<Group> groups;
  for (size_t i = 0, j = 0; i < a.size() || j < b.size();) {
    int ga = i < a.size() ? group_of(in.sounds[a[i]]) : INT32_MAX;
    int gb = j < b.size() ? group_of(out.sounds[b[j]]) : INT32_MAX;
    int g = std::min(ga, gb);
    Group group{i, i, j, j};
    while (group.a_to < a.size() && group_of(in.sounds[a[group.a_to]]) == g) ++group.a_to;
    while (group.b_to < b.size() && group_of(out.sounds[b[group.b_to]]) == g) ++group.b_to;
    groups.push_back(group);
    i = group.a_to;
    j = group.b_to;
  }

  // Groups of equal sides pair one to one, each note at its input's place.
  std::vector<NotePair> by_input(in.sounds.size());
  std::vector<NotePair> extra;  // the converted notes without a match
  bool all_equal = true;
  for (const Group& g : groups) {
    if (g.a_to - g.a_from != g.b_to - g.b_from) {
      all_equal = false;
      continue;
    }
    for (size_t k = 0; k < g.a_to - g.a_from; ++k) by_input[a[g.a_from + k]] = {a[g.a_from + k], b[g.b_from + k]};
  }
  if (!all_equal) {
    // They, the commands and the measure ends show how far the track has
    // drifted where the other groups must choose.
    Anchors anchors;
    size_t cues = std::min(in.cues.size(), out.cues.size());
    for (size_t k = 0; k < cues; ++k) {
      anchors.add(scale * in.cues[k].time, PER_TICK * out.cues[k].time - scale * in.cues[k].time);
    }
    if (in.measure_ends.size() == out.measure_ends.size()) {
      for (size_t k = 0; k < in.measure_ends.size(); ++k) {
        anchors.add(scale * in.measure_ends[k], PER_TICK * out.measure_ends[k] - scale * in.measure_ends[k]);
      }
    }
    for (const NotePair& p : by_input) {
      if (p.input < 0) continue;
      int64_t t = scale * in.sounds[p.input].start;
      anchors.add(t, PER_TICK * out.sounds[p.converted].start - t);
    }
    anchors.settle();
    std::vector<NotePair> chosen;
    for (const Group& g : groups) {
      if (g.a_to - g.a_from == g.b_to - g.b_from) continue;
      add_group(std::vector<int>(a.begin() + static_cast<long>(g.a_from), a.begin() + static_cast<long>(g.a_to)),
                std::vector<int>(b.begin() + static_cast<long>(g.b_from), b.begin() + static_cast<long>(g.b_to)), in,
                out, scale, anchors, chosen);
    }
    for (const NotePair& p : chosen) {
      if (p.input >= 0) {
        by_input[p.input] = p;
      } else {
        extra.push_back(p);
      }
    }
  }
  // Input order first; the converted notes without a match after them.
  std::sort(extra.begin(), extra.end(), [](const NotePair& x, const NotePair& y) { return x.converted < y.converted; });
  by_input.insert(by_input.end(), extra.begin(), extra.end());
  return by_input;
}

// The input measure and beat of an input time given in 48ths of a new tick.
Place place_of(int64_t heard, const Timeline& in, int64_t scale, int input_timebase) {
  int64_t t = heard / scale;
  auto after = std::upper_bound(in.measure_ends.begin(), in.measure_ends.end(), t);
  int64_t from = after == in.measure_ends.begin() ? 0 : *std::prev(after);
  Place p;
  p.measure = static_cast<int>(after - in.measure_ends.begin()) + 1;
  p.beat = static_cast<int>((t - from) / input_timebase) + 1;
  return p;
}

void keep_largest(int64_t shift, int64_t at, int track, bool at_end, SongComparison& song) {
  if (std::llabs(shift) > std::llabs(song.max_shift)) {
    song.max_shift = shift;
    song.max_shift_at = at;
    song.max_shift_track = track;
    song.max_shift_at_end = at_end;
  }
}

// A tempo change of the input (event 0xE7: the header's tempo × rate / 64,
// whole BPM), at its time in 48ths of a new tick.
struct TempoChange {
  int64_t at;
  int bpm;
};

// The header's tempo (0x1C1), 120 where the song has none.
int header_tempo(std::span<const uint8_t> song) {
  constexpr size_t at = 0x1C1;
  return song.size() > at && song[at] != 0 ? song[at] : 120;
}

// The song's shift in milliseconds at the tempo in force where it sounds.
void time_the_largest(SongComparison& song, std::vector<TempoChange>& changes, int header) {
  if (song.max_shift == 0) return;
  std::stable_sort(changes.begin(), changes.end(), [](const TempoChange& x, const TempoChange& y) { return x.at < y.at; });
  int bpm = header;
  for (const TempoChange& t : changes) {
    if (t.at > song.max_shift_at) break;
    bpm = t.bpm;
  }
  song.max_shift_bpm = bpm;
  song.max_shift_ms = static_cast<double>(std::llabs(song.max_shift)) / PER_TICK * 60000.0 / (bpm * song.timebase);
}

}  // namespace

namespace {

bool heard_earlier(const Change& x, const Change& y) { return x.heard < y.heard; }

// Whether every track of both songs plays out within `budget` events, taken
// as the comparison takes them: each track of the input, then the converted
// one's.
bool plays_within(const std::vector<std::span<const uint8_t>>& in, const std::vector<std::span<const uint8_t>>& out,
                  size_t budget) {
  std::vector<TimedEvent> played;
  for (size_t t = 0; t < std::max(in.size(), out.size()); ++t) {
    for (const auto* side : {&in, &out}) {
      if (t >= side->size()) continue;
      if (!expand_structure(timed_events(track_events((*side)[t])), budget, played)) return false;
      budget -= played.size();
    }
  }
  return true;
}

// Why a change happened, where the input's facts tell.
Cause cause_of(const Change& c, const Sound* in_sound, int64_t scale, int timebase, int input_timebase,
               const InputFacts& f) {
  // Every time in 48ths of a new tick.
  auto at = [&](int64_t input_time) { return scale * input_time; };
  if (c.kind == ChangeKind::ends && in_sound && c.shift == PER_TICK && timebase % input_timebase == 0) {
    for (const InputFacts::Chord& ch : f.chords) {
      if (ch.key == c.key && ch.time == in_sound->start) return Cause::chord;
    }
  }
  if (c.kind == ChangeKind::missing && in_sound) {
    for (const InputFacts::Chord& ch : f.chords) {
      if (ch.key == c.key && ch.end == in_sound->start) return Cause::chord;
    }
  }
  for (const InputFacts::Restrike& r : f.restrikes) {
    if (r.key != c.key) continue;
    if (in_sound ? in_sound->start <= r.time && r.time < in_sound->end
                 : at(r.time) <= c.heard && c.heard < at(r.earlier_end) + END_ROUNDING_BOUND) {
      return Cause::restruck;
    }
  }
  if (f.structure_kept && !f.jumps.empty()) return Cause::structure;
  return Cause::unknown;
}

}  // namespace

bool holds_structure(std::span<const uint8_t> track) {
  for (const EventBytes& e : track_events(track)) {
    const uint8_t code = e[EV_CODE];
    if (code == EV_REPEAT_START || code == EV_REPEAT_END || code == EV_SAME_MEASURE) return true;
    if (code == EV_END) break;
  }
  return false;
}

bool track_timeline_with_facts(std::span<const uint8_t> track, size_t& budget, Timeline& timeline,
                               InputFacts& facts) {
  std::vector<TimedEvent> events;
  if (!expand_structure(timed_events(track_events(track)), budget, events)) return false;
  budget -= events.size();
  std::array<int64_t, 128> sounds_until;
  sounds_until.fill(-1);
  int64_t t = 0;
  int previous = -1;
  for (const TimedEvent& e : events) {
    const uint8_t code = e.ev[EV_CODE];
    if (code == EV_END) break;
    if (e.source >= 0) {
      if (previous >= 0 && e.source != previous + 1) facts.jumps.push_back(t);
      previous = e.source;
    }
    if (takes_no_time(code)) continue;
    if (is_note(code) && e.gate > 0) {
      if (sounds_until[code] > t) facts.restrikes.push_back({t, code, sounds_until[code]});
      sounds_until[code] = t + e.gate;
      if (e.step == 0) facts.chords.push_back({t, code, t + e.gate});
    }
    t += e.step;
  }
  timeline = play(events);
  return true;
}

TrackComparison compare_track(int track, Timeline input, Timeline converted, int timebase, int input_timebase,
                              const InputFacts* facts) {
  TrackComparison c;
  c.track = track;
  c.notes = static_cast<int>(input.sounds.size());
  c.commands = static_cast<int>(input.cues.size());
  c.input = std::move(input);
  c.converted = std::move(converted);
  const Timeline& in = c.input;
  const Timeline& out = c.converted;
  const int64_t scale = PER_TICK * timebase / input_timebase;
  // At a whole multiple of the input's timebase every time scales exactly,
  // so any shift at all is heard as a change; else the rounding of the
  // times is allowed for.
  const bool whole = timebase % input_timebase == 0;
  const int64_t start_bound = whole ? 0 : ROUNDING_BOUND;
  const int64_t end_bound = whole ? 0 : END_ROUNDING_BOUND;
  c.pairs = pair_notes(in, out, scale);

  auto heard_at = [&](int64_t when) {
    if (c.first_heard < 0 || when < c.first_heard) c.first_heard = when;
  };
  for (const NotePair& p : c.pairs) {
    Change change;
    change.track = static_cast<uint8_t>(track);
    const Sound* in_sound = p.input >= 0 ? &in.sounds[p.input] : nullptr;
    if (p.input < 0 || p.converted < 0) {
      ++c.unpaired;
      ++c.unpaired_notes;
      if (p.input < 0) {
        ++c.added;
        change.kind = ChangeKind::added;
        change.key = out.sounds[p.converted].key;
        change.heard = PER_TICK * out.sounds[p.converted].start;
      } else {
        ++c.missing;
        change.kind = ChangeKind::missing;
        change.key = in_sound->key;
        change.heard = scale * in_sound->start;
      }
    } else {
      const Sound& a = in.sounds[p.input];
      const Sound& b = out.sounds[p.converted];
      int64_t start = PER_TICK * b.start - scale * a.start;
      int64_t end = PER_TICK * b.end - scale * a.end;
      c.start.add(start, scale * a.start);
      c.end.add(end, scale * a.end);
      int64_t longer_by = end - start;
      if (longer_by >= PER_TICK) ++c.longer;
      if (longer_by <= -PER_TICK) ++c.shorter;
      change.key = a.key;
      // A note is heard to move where the earlier of its two starts (or ends) sounds.
      if (std::llabs(start) > start_bound) {
        change.kind = ChangeKind::starts;
        change.shift = start;
        change.heard = std::min(PER_TICK * b.start, scale * a.start);
      } else if (std::llabs(end) > end_bound) {
        change.kind = ChangeKind::ends;
        change.shift = end;
        change.heard = std::min(PER_TICK * b.end, scale * a.end);
      } else {
        continue;
      }
      ++c.moved_notes;
      heard_at(change.heard);
    }
    if (change.kind == ChangeKind::added || change.kind == ChangeKind::missing) heard_at(change.heard);
    change.place = place_of(change.heard, in, scale, input_timebase);
    if (facts) change.cause = cause_of(change, in_sound, scale, timebase, input_timebase, *facts);
    c.changes.push_back(change);
  }
  std::stable_sort(c.changes.begin(), c.changes.end(), heard_earlier);
  c.changes.shrink_to_fit();
  size_t cues = std::min(in.cues.size(), out.cues.size());
  for (size_t k = 0; k < cues; ++k) {
    int64_t shift = PER_TICK * out.cues[k].time - scale * in.cues[k].time;
    c.start.add(shift, scale * in.cues[k].time);
    if (std::llabs(shift) > start_bound) {
      ++c.moved_cues;
      heard_at(std::min(PER_TICK * out.cues[k].time, scale * in.cues[k].time));
    }
  }
  c.unpaired += static_cast<int>(in.cues.size() + out.cues.size() - 2 * cues);
  if (c.first_heard >= 0) c.first_place = place_of(c.first_heard, in, scale, input_timebase);
  return c;
}

SongComparison compare_songs(std::span<const uint8_t> input, std::span<const uint8_t> converted, int timebase,
                             int input_timebase, size_t budget, const TrackVisitor& each_track) {
  SongComparison song;
  song.timebase = timebase;
  song.input_timebase = input_timebase;
  if (budget == 0) budget = played_events_budget(input.size(), converted.size());
  song.budget = budget;
  const std::vector<std::span<const uint8_t>> in_tracks = song_tracks(input);
  const std::vector<std::span<const uint8_t>> out_tracks = song_tracks(converted);
  // Known to fit before any track is compared, so that no track is seen of
  // a song too large.
  if (!plays_within(in_tracks, out_tracks, budget)) {
    song.verdict = Verdict::unchecked;
    return song;
  }
  size_t n = std::max(in_tracks.size(), out_tracks.size());
  int64_t first_heard = -1;
  const int header = header_tempo(input);
  std::vector<TempoChange> changes;
  for (size_t t = 0; t < n; ++t) {
    Timeline a, b;
    InputFacts facts;
    size_t unbounded = SIZE_MAX;
    if (t < in_tracks.size()) track_timeline_with_facts(in_tracks[t], unbounded, a, facts);
    if (t < out_tracks.size()) track_timeline(out_tracks[t], unbounded, b);
    if (a.sounds.empty() && a.cues.empty() && b.sounds.empty() && b.cues.empty()) continue;
    facts.structure_kept = t < out_tracks.size() && holds_structure(out_tracks[t]);
    TrackComparison c =
        compare_track(static_cast<int>(t + 1), std::move(a), std::move(b), timebase, input_timebase, &facts);
    if (each_track) each_track(c);
    song.added += c.added;
    song.missing += c.missing;
    keep_largest(c.start.min, c.start.min_at, c.track, false, song);
    keep_largest(c.start.max, c.start.max_at, c.track, false, song);
    keep_largest(c.end.min, c.end.min_at, c.track, true, song);
    keep_largest(c.end.max, c.end.max_at, c.track, true, song);
    const int64_t tempo_scale = PER_TICK * timebase / input_timebase;
    for (const Cue& cue : c.input.cues) {
      if (cue.code == 0xE7 && cue.data1 != 0) changes.push_back({tempo_scale * cue.time, header * cue.data1 / 64});
    }
    song.unpaired += c.unpaired;
    song.unpaired_notes += c.unpaired_notes;
    song.moved_notes += c.moved_notes;
    song.moved_cues += c.moved_cues;
    if (c.first_heard >= 0 && (first_heard < 0 || c.first_heard < first_heard)) {
      first_heard = c.first_heard;
      song.first_heard_track = c.track;
      song.first_place = c.first_place;
    }
    // Only the track's figures stay.
    c.input = {};
    c.converted = {};
    c.pairs = {};
    song.changes.tracks.push_back(std::move(c.changes));
    c.changes = {};
    song.tracks.push_back(std::move(c));
  }
  time_the_largest(song, changes, header);
  if (song.added + song.missing > 0) {
    song.verdict = Verdict::changed;
  } else if (song.moved_notes + song.moved_cues > 0) {
    song.verdict = Verdict::drifts;
  } else if (song.max_shift != 0 || song.unpaired != 0) {
    song.verdict = Verdict::bounded;
  }
  return song;
}

}  // namespace zanto
