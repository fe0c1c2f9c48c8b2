// What a track means musically: a list of sounds (which key sounds from when
// to when) and cues (when each command happens), in ticks, with same-measure
// references and repeat brackets played out. Read from the musical meaning of
// the events alone, so that it can judge what a conversion did to them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zanto {

using EventBytes = std::array<uint8_t, 4>;

// One event of a track with its times as the player counts them; `source` is
// the index of the stored event it was played from (-1 for a measure end that
// a same-measure reference in the middle of a measure implies).
struct TimedEvent {
  EventBytes ev{};
  int step = 0;
  int gate = 0;
  int source = -1;
};

// The stored events of a track (after its 44-byte header, up to and including
// the end-of-track event) with their raw step and gate bytes as times.
std::vector<TimedEvent> timed_events(const std::vector<EventBytes>& stored);

// Same-measure references replaced by the measures they name, then repeat
// blocks written out as often as their counts say (0 and 1: once), into
// `out`. Stops after the first end-of-track event. A few bytes of song can
// play for billions of events: false, with `out` not whole, when they would
// be more than `limit`.
bool expand_structure(const std::vector<TimedEvent>& events, size_t limit, std::vector<TimedEvent>& out);
// The same without a limit, for songs known to be small.
std::vector<TimedEvent> expand_structure(const std::vector<TimedEvent>& events);

struct Sound {
  int64_t start = 0;
  int64_t end = 0;  // exclusive
  uint8_t key = 0;
  uint8_t velocity = 0;
  int source = -1;  // stored event of the strike that began it
  bool operator==(const Sound& o) const {
    return start == o.start && end == o.end && key == o.key && velocity == o.velocity;
  }
};

struct Cue {
  int64_t time = 0;
  uint8_t code = 0;
  uint8_t data1 = 0;  // bytes 2 and 3 of the command
  uint8_t data2 = 0;
  bool operator==(const Cue& o) const {
    return time == o.time && code == o.code && data1 == o.data1 && data2 == o.data2;
  }
};

// A key struck again while it still sounds: the later strike continued the
// sound that the earlier one began.
struct Restrike {
  int earlier_source = -1;
  int later_source = -1;
  int64_t overlap = 0;  // ticks the earlier strike still had to sound
};

struct Timeline {
  std::vector<Sound> sounds;  // sorted by start, then key
  std::vector<Cue> cues;      // in the order they happen
  std::vector<Restrike> restrikes;
  std::vector<int64_t> measure_ends;  // time of every measure end played
};

// Plays the events in order. A note with a non-zero gate sounds from its time
// for its gate; struck again while it still sounds, it goes on, and ends when
// the gate of the latest strike runs out. A gate-0 note does not sound. Notes
// and commands take their step; measure ends, control events, comments,
// continuations, brackets and the end take no time and are no cues.
Timeline play(const std::vector<TimedEvent>& events);

// The events after the 44-byte header of a track.
std::vector<EventBytes> track_events(std::span<const uint8_t> track);

// The tracks of a song file, each its header and events up to its first
// end-of-track event, framed as the conversion frames them: as many as the
// header declares (18 or 36), fewer when the file ends at a track boundary.
// A track cut short is not included. Each lies in `song`.
std::vector<std::span<const uint8_t>> song_tracks(std::span<const uint8_t> song);

// The timeline of a track as stored in a song file, header included, played
// out within `budget` events, which it then takes from `budget`; false when
// the track would play more.
bool track_timeline(std::span<const uint8_t> track, size_t& budget, Timeline& timeline);
// The same without a limit, for songs known to be small.
Timeline track_timeline(std::span<const uint8_t> track);

}  // namespace zanto
