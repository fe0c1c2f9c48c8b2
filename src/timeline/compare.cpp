#include "timeline/compare.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zanto {

void ShiftRange::add(int64_t shift) {
  if (!any || shift < min) min = shift;
  if (!any || shift > max) max = shift;
  any = true;
}

namespace {

// One key's notes of the two sides, paired in order, each pair expected to
// keep the shift of the one before it: a note is left without a partner when
// the other side's next note comes nearer to that expectation.
std::vector<NotePair> pair_following(const std::vector<int>& a, const std::vector<int>& b, const auto& shift) {
  std::vector<NotePair> pairs;
  int64_t expected = 0;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int64_t here = std::llabs(shift(i, j) - expected);
    if (j + 1 < b.size() && std::llabs(shift(i, j + 1) - expected) < here) {
      pairs.push_back({-1, b[j++]});
    } else if (i + 1 < a.size() && std::llabs(shift(i + 1, j) - expected) < here) {
      pairs.push_back({a[i++], -1});
    } else {
      expected = shift(i, j);
      pairs.push_back({a[i++], b[j++]});
    }
  }
  for (; i < a.size(); ++i) pairs.push_back({a[i], -1});
  for (; j < b.size(); ++j) pairs.push_back({-1, b[j]});
  return pairs;
}

// How unlikely a pairing is: the changes of shift from pair to pair, and a
// quarter note for every note left without a partner.
int64_t pairing_cost(const std::vector<NotePair>& pairs, const auto& shift, int timebase) {
  int64_t cost = 0, last = 0;
  size_t i = 0, j = 0;
  for (const NotePair& p : pairs) {
    if (p.input >= 0 && p.converted >= 0) {
      int64_t s = shift(i, j);
      cost += std::llabs(s - last);
      last = s;
    } else {
      cost += PER_TICK * timebase;
    }
    if (p.input >= 0) ++i;
    if (p.converted >= 0) ++j;
  }
  return cost;
}

// One key's notes of the two sides, paired. Equal counts pair one to one in
// order, which holds however fast a track drifts, unless leaving notes without
// a partner explains the times better: a held note cut short in one place and
// struck again in another (-rn) would otherwise shift every pair between.
void pair_key(const std::vector<int>& a, const std::vector<int>& b, const Timeline& in, const Timeline& out,
              int timebase, std::vector<NotePair>& pairs) {
  auto shift = [&](size_t i, size_t j) {
    return PER_TICK * out.sounds[b[j]].start - timebase * in.sounds[a[i]].start;
  };
  std::vector<NotePair> best = pair_following(a, b, shift);
  if (a.size() == b.size()) {
    std::vector<NotePair> one_to_one;
    for (size_t k = 0; k < a.size(); ++k) one_to_one.push_back({a[k], b[k]});
    if (pairing_cost(one_to_one, shift, timebase) <= pairing_cost(best, shift, timebase)) {
      best = std::move(one_to_one);
    }
  }
  pairs.insert(pairs.end(), best.begin(), best.end());
}

void keep_largest(int64_t shift, int track, int64_t& largest, int& largest_track) {
  if (std::llabs(shift) > std::llabs(largest)) {
    largest = shift;
    largest_track = track;
  }
}

}  // namespace

TrackComparison compare_track(int track, Timeline input, Timeline converted, int timebase) {
  TrackComparison c;
  c.track = track;
  c.input = std::move(input);
  c.converted = std::move(converted);
  const Timeline& in = c.input;
  const Timeline& out = c.converted;

  std::vector<std::vector<int>> in_keys(128), out_keys(128);
  for (size_t k = 0; k < in.sounds.size(); ++k) in_keys[in.sounds[k].key].push_back(static_cast<int>(k));
  for (size_t k = 0; k < out.sounds.size(); ++k) out_keys[out.sounds[k].key].push_back(static_cast<int>(k));
  for (int key = 0; key < 128; ++key) pair_key(in_keys[key], out_keys[key], in, out, timebase, c.pairs);
  // Input order first; the converted notes without a partner after them.
  std::stable_sort(c.pairs.begin(), c.pairs.end(), [](const NotePair& x, const NotePair& y) {
    auto rank = [](const NotePair& p) { return p.input >= 0 ? std::pair(0, p.input) : std::pair(1, p.converted); };
    return rank(x) < rank(y);
  });

  for (const NotePair& p : c.pairs) {
    if (p.input < 0 || p.converted < 0) {
      ++c.unpaired;
      continue;
    }
    const Sound& a = in.sounds[p.input];
    const Sound& b = out.sounds[p.converted];
    c.start.add(PER_TICK * b.start - timebase * a.start);
    c.end.add(PER_TICK * b.end - timebase * a.end);
    int64_t longer_by = PER_TICK * (b.end - b.start) - timebase * (a.end - a.start);
    if (longer_by >= PER_TICK) ++c.longer;
    if (longer_by <= -PER_TICK) ++c.shorter;
  }
  size_t cues = std::min(in.cues.size(), out.cues.size());
  for (size_t k = 0; k < cues; ++k) c.start.add(PER_TICK * out.cues[k].time - timebase * in.cues[k].time);
  c.unpaired += static_cast<int>(in.cues.size() + out.cues.size() - 2 * cues);
  return c;
}

SongComparison compare_songs(const std::vector<uint8_t>& input, const std::vector<uint8_t>& converted, int timebase) {
  SongComparison song;
  song.timebase = timebase;
  std::vector<std::vector<uint8_t>> in_tracks = song_tracks(input);
  std::vector<std::vector<uint8_t>> out_tracks = song_tracks(converted);
  size_t n = std::max(in_tracks.size(), out_tracks.size());
  int64_t largest_start = 0, largest_any = 0;
  int largest_start_track = 0, largest_any_track = 0;
  for (size_t t = 0; t < n; ++t) {
    Timeline a = t < in_tracks.size() ? track_timeline(in_tracks[t]) : Timeline();
    Timeline b = t < out_tracks.size() ? track_timeline(out_tracks[t]) : Timeline();
    if (a.sounds.empty() && a.cues.empty() && b.sounds.empty() && b.cues.empty()) continue;
    TrackComparison c = compare_track(static_cast<int>(t + 1), std::move(a), std::move(b), timebase);
    for (int64_t s : {c.start.min, c.start.max}) {
      keep_largest(s, c.track, largest_start, largest_start_track);
      keep_largest(s, c.track, largest_any, largest_any_track);
    }
    for (int64_t s : {c.end.min, c.end.max}) keep_largest(s, c.track, largest_any, largest_any_track);
    song.unpaired += c.unpaired;
    song.tracks.push_back(std::move(c));
  }
  if (std::llabs(largest_start) > ROUNDING_BOUND) {
    song.verdict = Verdict::drifts;
    song.max_shift = largest_start;
    song.max_shift_track = largest_start_track;
  } else if (largest_any != 0 || song.unpaired != 0) {
    song.verdict = Verdict::bounded;
    song.max_shift = largest_any;
    song.max_shift_track = largest_any_track;
  }
  return song;
}

}  // namespace zanto
