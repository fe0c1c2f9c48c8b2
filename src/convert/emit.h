// The emission: the loaded track written at the new timebase, with steps
// over 192 ticks split into pieces, long gates tied or held, commands padded
// with filler events and the notes still sounding flushed before the end.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace zanto {

inline constexpr int16_t MAX_PIECE = 192;   // most step ticks one event carries
inline constexpr int16_t TIE_GATE = 193;    // gate of a piece the same note sounds on after
inline constexpr int16_t MAX_GATE = 255;    // largest gate written as it is

// Writes the 4 bytes of `ev` and adds 4 to track_bytes; -1 after its message.
int emit_event(File& out, const uint8_t* ev, uint32_t& track_bytes);

// Writes every loaded event from index 0 up to the end of track, building
// each in `ev`; 0 or -1.
int emit_track(File& out, uint8_t* ev, uint32_t& track_bytes);

}  // namespace zanto
