// The comparison of a conversion as text: an English report of one line per
// track and one for the song, or the same as one JSON object.
#pragma once

#include <string>

#include "timeline/compare.h"

namespace zanto {

// "track N: ..." lines, then "song: exact", "song: within N ticks" or
// "song: drifts up to N ticks (Q quarter notes) by the end of track T".
std::string report_text(const SongComparison& song);

// {"timebase", "tracks": [{"track", "notes", "commands", "start_shift",
// "end_shift", "longer", "shorter", "unpaired"}], "verdict", "max_shift",
// "max_shift_track"}, ticks as numbers. With `notes`, every track also holds
// "measures" (the input's measure ends at the new timebase) and "note_list", one
// [key, velocity, input start, input end, converted start, converted end]
// per note, null on the side where a note has no partner.
std::string report_json(const SongComparison& song, bool notes);

// 48ths of a tick as a decimal number of ticks: "100.25", "-1.5", "0";
// with `sign`, a positive value gets a "+".
std::string tick_text(int64_t per_tick_48, bool sign);

}  // namespace zanto
