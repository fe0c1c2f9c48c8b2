/*
 * Turns the bytes of a song into timelines of what each track sounds. The song is cut into tracks
 * and each track into four-byte events, which are given a step, a gate and their stored index.
 * Same-measure references and then repeats are written out into one flat list, and a single pass
 * over that list adds up the steps to place sounds, cues and measure ends. The limit on played
 * events is checked while the list grows, so a short track that repeats enormously is given up
 * before it fills memory.
 */
#include "timeline/player.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "song/song_format.h"

namespace zanto {

namespace {

TimedEvent implied_measure_end() {
  TimedEvent e;
  e.ev = {EV_MEASURE_END, 0, 0, 0};
  return e;
}

// Same-measure references: a reference is a measure of its own (a measure
// still open before it is closed first) whose events are those of the measure
// it names; a number past the current measure names the first one, the
// current measure's own number an empty measure. Every measure played lies
// whole in `out`, so a measure is kept as where it lies there. False when
// more than `limit` events would be played.
bool play_out_references(const std::vector<TimedEvent>& events, size_t limit, std::vector<TimedEvent>& out) {
  // Half-open positions in `out`, kept as indices because `out` may reallocate as it grows.
  struct Span {
    size_t from, to;
  };
  std::vector<Span> measures;  // every closed measure, with its measure end
  size_t current = 0;          // where the open measure begins in `out`
  bool open = false;
  auto close = [&](const TimedEvent& end) {
    out.push_back(end);
    measures.push_back({current, out.size()});
    current = out.size();
    open = false;
  };
  for (const TimedEvent& e : events) {
    if (out.size() >= limit) return false;
    uint8_t code = e.ev[EV_CODE];
    if (code == EV_MEASURE_END) {
      close(e);
    } else if (code == EV_SAME_MEASURE) {
      // The measure closed here takes a number of its own before the reference is resolved: with
      // measure 0 closed and a note pending, the note becomes measure 1 and the reference measure
      // 2.
      if (open) close(implied_measure_end());
      size_t index = measures.size();
      size_t m = static_cast<size_t>(same_measure_number(e.ev.data()));
      // With no measure closed yet, every number ends up as 0, equals `index` and gives an empty
      // measure, so `measures` is not read while empty.
      if (m > index) m = 0;
      if (m == index) {
        out.push_back(implied_measure_end());
      } else {
        const Span named = measures[m];
        // The subtraction cannot wrap: `out` was below `limit` at the top of the loop and has
        // gained at most one measure end since.
        if (named.to - named.from > limit - out.size()) return false;
        for (size_t k = named.from; k < named.to; ++k) out.push_back(out[k]);
      }
      measures.push_back({current, out.size()});
      current = out.size();
    } else {
      open = true;
      out.push_back(e);
      if (code == EV_END) break;
    }
  }
  return true;
}

// Repeat blocks, innermost first; unmatched brackets play nothing. False
// when more than `limit` events would be played.
bool play_out_repeats(const std::vector<TimedEvent>& events, size_t limit, std::vector<TimedEvent>& out) {
  // Open brackets as a stack of positions in `out`. An inner block is already written out when the
  // outer one ends, so three nested repeats of 9 around one note give 9, 81, then 729.
  std::vector<size_t> starts;
  for (const TimedEvent& e : events) {
    uint8_t code = e.ev[EV_CODE];
    if (code == EV_REPEAT_START) {
      starts.push_back(out.size());
    } else if (code == EV_REPEAT_END) {
      if (starts.empty()) continue;
      const size_t start = starts.back(), block = out.size() - start;
      starts.pop_back();
      // The block has been played once already, so counts of 0 and 1 add nothing.
      const size_t again = e.ev[EV_STEP] > 1 ? e.ev[EV_STEP] - 1u : 0;
      // Dividing avoids an overflowing product: with a limit of 10, 4 events out and a block of 3,
      // two more passes fit.
      if (block != 0 && again > (limit - out.size()) / block) return false;
      for (size_t n = 0; n < again; ++n) {
        for (size_t k = 0; k < block; ++k) out.push_back(out[start + k]);
      }
    } else {
      if (out.size() >= limit) return false;
      out.push_back(e);
      if (code == EV_END) break;
    }
  }
  return true;
}

}  // namespace

std::vector<TimedEvent> timed_events(const std::vector<EventBytes>& stored) {
  std::vector<TimedEvent> events;
  for (size_t i = 0; i < stored.size(); ++i) {
    TimedEvent e;
    e.ev = stored[i];
    e.step = stored[i][EV_STEP];
    e.gate = stored[i][EV_GATE];
    e.source = static_cast<int>(i);
    events.push_back(e);
    if (stored[i][EV_CODE] == EV_END) break;
  }
  return events;
}

bool expand_structure(const std::vector<TimedEvent>& events, size_t limit, std::vector<TimedEvent>& out) {
  out.clear();
  std::vector<TimedEvent> referenced;
  // References go first, so brackets inside a named measure are copied with it and resolved by the
  // second pass.
  if (!play_out_references(events, limit, referenced)) return false;
  return play_out_repeats(referenced, limit, out) && out.size() <= limit;
}

std::vector<TimedEvent> expand_structure(const std::vector<TimedEvent>& events) {
  std::vector<TimedEvent> out;
  expand_structure(events, SIZE_MAX, out);
  return out;
}

Timeline play(const std::vector<TimedEvent>& events) {
  Timeline tl;
  std::array<int, 128> sounding;  // index into tl.sounds of each key's latest sound
  sounding.fill(-1);
  int64_t t = 0;
  for (const TimedEvent& e : events) {
    uint8_t code = e.ev[EV_CODE];
    if (code == EV_END) break;
    if (code == EV_MEASURE_END) tl.measure_ends.push_back(t);
    if (takes_no_time(code)) continue;
    if (is_note(code)) {
      if (e.gate > 0) {
        int& idx = sounding[code];
        // A key struck while sounding keeps one sound with a new end: struck at 0 for 10 and at 4
        // for 3, it sounds 0 to 7, with 6 recorded as cut off. A strike exactly at the old end
        // starts a new sound.
        if (idx >= 0 && tl.sounds[idx].end > t) {
          tl.restrikes.push_back({tl.sounds[idx].source, e.source, tl.sounds[idx].end - t});
          tl.sounds[idx].end = t + e.gate;
        } else {
          idx = static_cast<int>(tl.sounds.size());
          tl.sounds.push_back({t, t + e.gate, code, e.ev[EV_VELOCITY], e.source});
        }
      }
    } else {
      tl.cues.push_back({t, code, e.ev[EV_GATE], e.ev[EV_VELOCITY]});
    }
    t += e.step;
  }
  // Sorting must wait until here, as `sounding` holds positions in `tl.sounds`.
  std::stable_sort(tl.sounds.begin(), tl.sounds.end(), [](const Sound& a, const Sound& b) {
    return std::tie(a.start, a.key) < std::tie(b.start, b.key);
  });
  return tl;
}

std::vector<EventBytes> track_events(std::span<const uint8_t> track) {
  std::vector<EventBytes> events;
  // The check keeps the unsigned subtraction from wrapping on a track shorter than its header.
  if (track.size() > TRACK_HEADER_SIZE) events.reserve((track.size() - TRACK_HEADER_SIZE) / EVENT_SIZE);
  for (size_t pos = TRACK_HEADER_SIZE; pos + EVENT_SIZE <= track.size(); pos += EVENT_SIZE) {
    events.push_back({track[pos], track[pos + 1], track[pos + 2], track[pos + 3]});
  }
  return events;
}

// The spans point into `song`, whose bytes must outlive them.
std::vector<std::span<const uint8_t>> song_tracks(std::span<const uint8_t> song) {
  std::vector<std::span<const uint8_t>> tracks;
  if (song.size() < static_cast<size_t>(SONG_HEADER_SIZE)) return tracks;
  int declared = song[TRACK_COUNT_OFFSET] == TRACKS_36 ? 36 : 18;
  size_t pos = SONG_HEADER_SIZE;
  for (int t = 0; t < declared && pos + TRACK_HEADER_SIZE <= song.size(); ++t) {
    size_t start = pos;
    pos += TRACK_HEADER_SIZE;
    while (pos + EVENT_SIZE <= song.size() && song[pos + EV_CODE] != EV_END) pos += EVENT_SIZE;
    // No end event was found, so the track is left out.
    if (pos + EVENT_SIZE > song.size()) break;
    pos += EVENT_SIZE;
    tracks.push_back(song.subspan(start, pos - start));
  }
  return tracks;
}

bool track_timeline(std::span<const uint8_t> track, size_t& budget, Timeline& timeline) {
  std::vector<TimedEvent> played;
  if (!expand_structure(timed_events(track_events(track)), budget, played)) return false;
  // Cannot wrap, since the expansion held to `budget`; on failure the budget stays as it was.
  budget -= played.size();
  timeline = play(played);
  return true;
}

Timeline track_timeline(std::span<const uint8_t> track) {
  size_t budget = SIZE_MAX;
  Timeline timeline;
  track_timeline(track, budget, timeline);
  return timeline;
}

}  // namespace zanto
