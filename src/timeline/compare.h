// What a conversion did to the music: every note and command of the input,
// played at the new timebase (times x T/48, exact), paired with the converted
// song's, track by track, and the shifts between them measured.
#pragma once

#include <cstdint>
#include <vector>

#include "timeline/player.h"

namespace zanto {

// Shifts and times are counted in 48ths of a tick of the new timebase, so
// that an input time t becomes T x t exactly and a converted time t becomes
// 48 x t.
inline constexpr int64_t PER_TICK = 48;

// Smallest and largest of some shifts; 0 and 0 when there were none.
struct ShiftRange {
  int64_t min = 0;
  int64_t max = 0;
  bool any = false;
  void add(int64_t shift);
};

// A note of the input and the converted note it became; -1 where one side has
// no partner. Indices into the two timelines' sounds.
struct NotePair {
  int input = -1;
  int converted = -1;
};

struct TrackComparison {
  int track = 0;       // 1-based, as the song holds it
  Timeline input;      // at 48 ticks per quarter note
  Timeline converted;  // at the new timebase
  std::vector<NotePair> pairs;  // in the order of the input's notes; unpaired converted notes last
  ShiftRange start;    // of note starts and command times
  ShiftRange end;      // of note ends
  int longer = 0;      // notes sounding a tick or more longer than they should
  int shorter = 0;     // ... shorter
  int unpaired = 0;    // notes and commands, of either side, without a partner
};

enum class Verdict { exact, bounded, drifts };

// A time rounded once is at most this far off (the alternating correction of
// 120 and 60 moves a time by 1.5 ticks); start shifts beyond it come from
// errors that add up along a track.
inline constexpr int64_t ROUNDING_BOUND = 3 * PER_TICK / 2;

struct SongComparison {
  int timebase = 0;
  std::vector<TrackComparison> tracks;  // the tracks with notes or commands on either side
  Verdict verdict = Verdict::exact;
  int64_t max_shift = 0;   // drifts: the start shift of largest size; bounded: of any shift
  int max_shift_track = 0; // the track it lies in; 0 when exact
  int unpaired = 0;
};

// Pairs the sounds and cues of one track. Notes pair key by key, in order:
// one to one where both sides have as many, unless leaving some without a
// partner fits the times better (each pair keeping about the shift of the one
// before it).
TrackComparison compare_track(int track, Timeline input, Timeline converted, int timebase);

// Both songs as files; their tracks are paired by position.
SongComparison compare_songs(const std::vector<uint8_t>& input, const std::vector<uint8_t>& converted, int timebase);

}  // namespace zanto
