// A small player for tests: what a track means musically, as a list of
// sounds (which key sounds from when to when) and cues (when each command
// happens), in ticks. Same-measure references and repeat brackets are played
// out first. Written from the musical meaning of the events, independently of
// the program's conversion code.
#pragma once

#include <cstdint>
#include <vector>

#include "support/songs.h"

namespace zt {

// One event of a track with its times as the player counts them; `source` is
// the index of the stored event it was played from (-1 for a measure end that
// a same-measure reference in the middle of a measure implies).
struct TimedEvent {
  Event ev;
  int step = 0;
  int gate = 0;
  int source = -1;
};

// The stored events of a track (after its 44-byte header, up to and including
// the end-of-track event) with their raw step and gate bytes as times.
std::vector<TimedEvent> timed_events(const std::vector<Event>& stored);

// Same-measure references replaced by the measures they name, then repeat
// blocks written out as often as their counts say (0 and 1: once). Stops after
// the first end-of-track event.
std::vector<TimedEvent> expand_structure(const std::vector<TimedEvent>& events);

// How steps and gates are brought to a new timebase: multiplied, then
// optionally halved or quartered with the alternating correction of remainders.
enum class Rounding { none, halve, quarter };

// Multiplies the steps of notes and commands and the gates of notes by `mul`,
// then rounds them by `rounding`, in list order, with the step and the gate
// corrections alternating independently from the start of the list.
void scale_times(std::vector<TimedEvent>& events, int mul, Rounding rounding);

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
};

// Plays the events in order. A note with a non-zero gate sounds from its time
// for its gate; struck again while it still sounds, it goes on, and ends when
// the gate of the latest strike runs out. A gate-0 note does not sound. Notes
// and commands take their step; measure ends, control events, comments,
// continuations, brackets and the end take no time and are no cues.
Timeline play(const std::vector<TimedEvent>& events);

// The timeline of a whole track as stored in a song file (header included):
// its structure played out, its times scaled by `mul` and rounded, either in
// played order (as after expansion) or in stored order (as with -rn).
Timeline track_timeline(const Bytes& track, int mul = 1, Rounding rounding = Rounding::none,
                        bool round_in_stored_order = false);

// The events after the 44-byte header of a track.
std::vector<Event> track_events(const Bytes& track);

}  // namespace zt
