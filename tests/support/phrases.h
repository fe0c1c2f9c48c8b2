// The small songs that show how the music changes at each timebase; the
// README's figures are measured on them.
#pragma once

#include <vector>

#include "support/songs.h"

namespace zt {

// A phrase played by hand: eighth notes of 23 and 25 ticks, gates from
// staccato to longer than a bar, and a command after every 16th note from the
// 8th on.
std::vector<Event> hand_played(int notes);

// A chord note of gate 30 (step 0) beside a quarter note, then a last note.
std::vector<Event> chord_beside_quarter_note();

// Songs whose note of key 60 sounds across a repeat bracket or into a
// same-measure reference.
struct AcrossStructure {
  const char* name;
  std::vector<Event> stored;
};
std::vector<AcrossStructure> notes_across_structure();

}  // namespace zt
