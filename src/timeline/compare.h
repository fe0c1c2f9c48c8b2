// What a conversion did to the music: every note and command of the input,
// played at the new timebase (times x T/B exactly, B the input's timebase),
// paired with the converted song's, track by track, and the shifts between
// them measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "timeline/player.h"

namespace zanto {

// Shifts and times are counted in 48ths of a tick of the new timebase: an
// input time t becomes (48 x T/B) x t exactly for every ratio the conversion
// does, and a converted time t becomes 48 x t.
inline constexpr int64_t PER_TICK = 48;

// A time rounded once is at most this far off (the alternating correction of
// 120 and 60 moves a time by 1.5 ticks); start shifts beyond it come from
// errors that add up along a track.
inline constexpr int64_t ROUNDING_BOUND = 3 * PER_TICK / 2;
// An end is a start and a gate, each rounded once.
inline constexpr int64_t END_ROUNDING_BOUND = 2 * ROUNDING_BOUND;

// Smallest and largest of some shifts; 0 and 0 when there were none.
struct ShiftRange {
  int64_t min = 0;
  int64_t max = 0;
  int64_t min_at = 0;  // where the input sounds them, in 48ths of a new tick
  int64_t max_at = 0;
  bool any = false;
  void add(int64_t shift, int64_t at);
};

// A note of the input and the converted note it became; -1 where one side has
// no match. Indices into the two timelines' sounds.
struct NotePair {
  int input = -1;
  int converted = -1;
};

// Where in the input something is heard, counting measures from 1 by the
// measure ends played and beats (quarter notes) from 1 within the measure.
struct Place {
  int measure = 0;  // 0: nowhere
  int beat = 0;
};

// What a listener hears changed, note by note: a strike the converted song
// sounds that the input does not (added), one of the input it does not sound
// (missing), a note that starts at another time, or one that starts in time
// and ends at another.
enum class ChangeKind : uint8_t { added, missing, starts, ends };

// Why, where the rule that made it is known.
enum class Cause : uint8_t {
  unknown,
  restruck,   // the key was struck again while it still sounded
  structure,  // a note held across a repeat end or a same-measure event, with them kept (-rn)
  chord,      // a chord note written one tick longer
};

// 32 bytes: a song can hold hundreds of thousands.
struct Change {
  int64_t heard = 0;  // when, in 48ths of a new tick (the earlier of the two times for a move)
  int64_t shift = 0;  // of the start or the end; 0 for a strike added or missing
  Place place;        // `heard` in the input's measures
  uint8_t track = 0;  // 1 to 36
  uint8_t key = 0;
  ChangeKind kind = ChangeKind::added;
  Cause cause = Cause::unknown;
};

// What the input's own events tell about its changes' causes: the strikes of
// a key that still sounded (time, key, when the earlier strike would have
// ended), chord notes (time, key, end), and the times at which the played
// order leaves the stored one (repeat ends and starts, same-measure events).
struct InputFacts {
  struct Restrike {
    int64_t time;
    uint8_t key;
    int64_t earlier_end;
  };
  struct Chord {
    int64_t time;
    uint8_t key;
    int64_t end;
  };
  std::vector<Restrike> restrikes;
  std::vector<Chord> chords;
  std::vector<int64_t> jumps;
  bool structure_kept = false;  // the converted track holds brackets or same-measure events
};

struct TrackComparison {
  int track = 0;       // 1-based, as the song holds it
  int notes = 0;       // the input's notes and commands
  int commands = 0;
  Timeline input;      // at the input's timebase
  Timeline converted;  // at the new timebase
  std::vector<NotePair> pairs;  // in the order of the input's notes; unmatched converted notes last
  ShiftRange start;    // of note starts and command times
  ShiftRange end;      // of note ends
  int longer = 0;      // notes sounding a tick or more longer than they should
  int shorter = 0;     // ... shorter
  int unpaired = 0;        // notes and commands, of either side, without a match
  int unpaired_notes = 0;  // the notes among them
  int moved_notes = 0;     // notes that start or end further off than rounding explains
  int moved_cues = 0;      // commands that happen further off than rounding explains
  int64_t first_heard = -1;  // when the first of those is heard, in 48ths of a new tick; -1: none
  Place first_place;         // the same in the input's measures
  std::vector<Change> changes;  // every strike added or missing and every note moved, in the order heard
  int added = 0;
  int missing = 0;
};

enum class Verdict { exact, bounded, drifts, unchecked, changed };

// Most events one comparison plays out, both songs and all their tracks
// together: a fixed part and twice the events the two songs store, so that
// every song played as it is stored fits (its measure ends implied by
// same-measure references at most double it), while repeats and references
// that play a few bytes billions of times stay within memory.
inline constexpr size_t PLAYED_EVENTS_BASE = size_t{1} << 18;
constexpr size_t played_events_budget(size_t input_bytes, size_t converted_bytes) {
  return PLAYED_EVENTS_BASE + (input_bytes + converted_bytes) / 2;
}

// Every change of a song, kept as each track's list (no copy of them all is
// made) and read across the tracks in the order heard, the earlier track's
// first where two are heard at once.
struct SongChanges {
  std::vector<std::vector<Change>> tracks;  // one list for each of the song's tracks compared, in order
  size_t size() const {
    size_t n = 0;
    for (const std::vector<Change>& t : tracks) n += t.size();
    return n;
  }
  bool empty() const { return size() == 0; }
  // Calls `f` with each change in the order heard while it answers true.
  template <typename F>
  void each(F f) const {
    std::vector<size_t> at(tracks.size(), 0);
    for (;;) {
      const Change* next = nullptr;
      size_t from = 0;
      for (size_t t = 0; t < tracks.size(); ++t) {
        if (at[t] < tracks[t].size() && (!next || tracks[t][at[t]].heard < next->heard)) {
          next = &tracks[t][at[t]];
          from = t;
        }
      }
      if (!next || !f(*next)) return;
      ++at[from];
    }
  }
};

struct SongComparison {
  int timebase = 0;
  int input_timebase = 48;
  // The tracks with notes or commands on either side, each with its figures
  // alone: its timelines, pairs and changes are given back once it is
  // compared (its changes are in `changes`, at the same index).
  std::vector<TrackComparison> tracks;
  // exact: nothing moved and nothing unmatched; drifts: some note or command
  // lies further off than rounding explains (at a timebase that is a whole
  // multiple of the input's, any shift at all); changed: a strike added or
  // missing; unchecked: the songs play out
  // to more events than `budget`, and nothing was compared (no tracks);
  // bounded: anything else.
  Verdict verdict = Verdict::exact;
  int64_t max_shift = 0;    // the start or end shift of largest size in the song
  int max_shift_track = 0;  // the track it lies in; 0 when there is none
  bool max_shift_at_end = false;  // it is the shift of a note's end
  int64_t max_shift_at = 0;       // where the input sounds it, in 48ths of a new tick
  // The input's tempo there (whole BPM: the header's, or the last tempo change
  // of a track before it, a gradual one taken at its target) and the shift in
  // milliseconds at that tempo; 0 when nothing moved.
  int max_shift_bpm = 0;
  double max_shift_ms = 0;
  int unpaired = 0;
  int unpaired_notes = 0;
  int moved_notes = 0;
  int moved_cues = 0;
  int first_heard_track = 0;  // the track where a move is first heard; 0: none
  Place first_place;
  size_t budget = 0;  // the most events the comparison could play out
  SongChanges changes;
  int added = 0;
  int missing = 0;
  int moved() const { return moved_notes + moved_cues; }
};

// True when a listener hears no difference: nothing added, missing or moved
// beyond the rounding of the timebase.
inline bool sounds_as_before(const TrackComparison& c) { return c.changes.empty() && c.moved_cues == 0; }

// The timeline of a stored track (header and events) as track_timeline
// plays it within `budget`, and its facts; false past the budget.
bool track_timeline_with_facts(std::span<const uint8_t> track, size_t& budget, Timeline& timeline,
                               InputFacts& facts);
// Whether a stored track holds repeat brackets or same-measure events.
bool holds_structure(std::span<const uint8_t> track);

// Pairs the sounds and cues of one track. Notes pair by key and velocity (a
// conversion never changes a velocity; a track has one channel) in order of
// start. Where both sides hold as many notes of a key and velocity they pair
// one to one, however far the track has drifted; where one side holds more,
// as many stay unmatched as it holds more, chosen so that the shifts of the
// others fit those of the rest of the track best.
// `facts` name the causes of the changes where given.
TrackComparison compare_track(int track, Timeline input, Timeline converted, int timebase, int input_timebase = 48,
                              const InputFacts* facts = nullptr);

// Both songs as files; their tracks are paired by position. The input is read
// at `input_timebase`, which `timebase` is a conversion of (x2 to x10, x5/2,
// x5/4). Played out within `budget` events (played_events_budget of their
// sizes when 0); past it the verdict is unchecked and no track is compared.
// `each_track`, when given, sees every track's whole comparison (timelines,
// pairs, changes) as soon as it is made, before they are given back: one
// track's at a time is held. It may take the changes away; those it leaves
// are the song's.
using TrackVisitor = std::function<void(TrackComparison&)>;
SongComparison compare_songs(std::span<const uint8_t> input, std::span<const uint8_t> converted, int timebase,
                             int input_timebase = 48, size_t budget = 0, const TrackVisitor& each_track = {});

}  // namespace zanto
