// The program's timeline player (timeline/player.h) for tests, with a model of
// how the conversion rounds times at 60 and 120, written from the rule and
// not from the conversion code, so that a converted song can be checked
// against what its input should become.
#pragma once

#include "support/songs.h"
#include "timeline/player.h"

namespace zt {

using zanto::Cue;
using zanto::expand_structure;
using zanto::play;
using zanto::Restrike;
using zanto::Sound;
using zanto::TimedEvent;
using zanto::timed_events;
using zanto::Timeline;
using zanto::track_events;

// How steps and gates are brought to a new timebase: multiplied, then
// optionally halved or quartered with the alternating correction of remainders.
enum class Rounding { none, halve, quarter };

// Multiplies the steps of notes and commands and the gates of notes by `mul`,
// then rounds them by `rounding`, in list order, with the step and the gate
// corrections alternating independently from the start of the list.
void scale_times(std::vector<TimedEvent>& events, int mul, Rounding rounding);

// The timeline of a whole track as stored in a song file (header included):
// its structure played out, its times scaled by `mul` and rounded, either in
// played order (as after expansion) or in stored order (as with -rn).
Timeline track_timeline(const Bytes& track, int mul = 1, Rounding rounding = Rounding::none,
                        bool round_in_stored_order = false);

}  // namespace zt
