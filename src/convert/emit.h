// The emission: the loaded track written at the new timebase, with steps
// over 192 ticks split into pieces, long gates tied or held, commands padded
// with filler events and the notes still sounding flushed before the end.
// The converted track is built in memory and goes to its work file whole.
#pragma once

#include <cstdint>
#include <cstring>

#include "song/song_format.h"

namespace zanto {
struct Workspace;
}

namespace zanto {

inline constexpr int16_t MAX_PIECE = 192;   // most step ticks one event carries
inline constexpr int16_t TIE_GATE = 193;    // gate of a piece the same note sounds on after
inline constexpr int16_t MAX_GATE = 255;    // largest gate written as it is

// Room of a track image: every byte of a track that fits, and no more.
inline constexpr uint32_t TRACK_IMAGE_SIZE = MAX_TRACK_BYTES + 1;

// A converted track being built: `size` counts every byte emitted, those
// past the image's room too, so that a track too large is still measured.
struct TrackOut {
  uint8_t* data = nullptr;  // TRACK_IMAGE_SIZE bytes
  uint32_t size = 0;
};

// Appends the 4 bytes of `ev`.
inline void emit_event(TrackOut& out, const uint8_t* ev) {
  if (out.size + EVENT_SIZE <= TRACK_IMAGE_SIZE) std::memcpy(out.data + out.size, ev, EVENT_SIZE);
  out.size += EVENT_SIZE;
}

// Emits every loaded event from index 0 up to the end of track.
void emit_track(Workspace& w, TrackOut& out);

}  // namespace zanto
