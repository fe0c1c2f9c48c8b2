// Pass 4: every track loaded into the workspace with its times scaled to the
// new timebase, written out converted, its length and ST+ rewritten.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace zanto {

// All tracks 1 to track_total, with progress; 0, or -1 after a message.
int convert_timebase();
// Pass-3 work file of track t to its converted work file.
int convert_track(int track);
// The ten events of the "TIMEBASE nnn" comment; adds 4 per event to track_bytes.
int write_timebase_comment(File& out, uint32_t& track_bytes);
// Rescales byte 6 of the converted track's header.
int scale_st_plus(int track);

// A scaled step or gate at the 120 (halving) and 60 (quartering) timebases,
// alternating the rounding of remainders through `phase`.
int16_t halve(int16_t v, bool& phase);
int16_t quarter_step(int16_t v, bool& phase);
int16_t quarter_gate(int16_t v, bool& phase);

}  // namespace zanto
