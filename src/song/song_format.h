// Layout of the sequencer's song files: a 1414-byte song header, then tracks
// of a 44-byte track header and 4-byte events up to the first end-of-track.
#pragma once

#include <cstdint>

namespace zanto {

inline constexpr int SIGNATURE_SIZE = 28;
inline constexpr char SIGNATURE[] = "RCM-PC98V2.0(C)COME ON MUSIC";
inline constexpr int SONG_HEADER_SIZE = 1414;
inline constexpr int TRACK_HEADER_SIZE = 44;
inline constexpr int EVENT_SIZE = 4;
// Largest track: its length field holds 16 bits.
inline constexpr uint32_t MAX_TRACK_BYTES = 65535;

// Writes the length field, bytes 0 and 1 of the track header at `track`:
// the low 16 bits of the track's size, little-endian.
inline void set_track_length(uint8_t* track, uint32_t size) {
  track[0] = static_cast<uint8_t>(size & 0xFF);
  track[1] = static_cast<uint8_t>((size >> 8) & 0xFF);
}

// Most events one track may hold once expanded: what pass 4 can load.
inline constexpr int MAX_TRACK_EVENTS = 16383;

// Song header fields.
inline constexpr int TIMEBASE_LOW_OFFSET = 448;
inline constexpr int TRACK_COUNT_OFFSET = 486;
inline constexpr int TIMEBASE_HIGH_OFFSET = 487;
inline constexpr uint8_t TRACKS_36 = 0x24;
inline constexpr uint8_t TRACKS_18 = 0x12;

// Track header fields.
inline constexpr int ST_PLUS_OFFSET = 6;

// Event bytes.
inline constexpr int EV_CODE = 0;
inline constexpr int EV_STEP = 1;
inline constexpr int EV_GATE = 2;
inline constexpr int EV_VELOCITY = 3;

// Event codes that some pass treats in its own way.
inline constexpr uint8_t EV_END = 0xFE;
inline constexpr uint8_t EV_MEASURE_END = 0xFD;
inline constexpr uint8_t EV_SAME_MEASURE = 0xFC;
inline constexpr uint8_t EV_REPEAT_START = 0xF9;
inline constexpr uint8_t EV_REPEAT_END = 0xF8;
inline constexpr uint8_t EV_CONTINUATION = 0xF7;
inline constexpr uint8_t EV_COMMENT = 0xF6;
inline constexpr uint8_t EV_CONTROL = 0xF5;
inline constexpr uint8_t EV_EXCLUSIVE = 0x98;
inline constexpr uint8_t FIRST_COMMAND = 0x80;

inline constexpr uint8_t MEASURE_END_EVENT[EVENT_SIZE] = {EV_MEASURE_END, 0, 0, 0};

// What the passes make of an event code; every rule that tells codes apart
// asks this.
enum class EventKind : uint8_t {
  note,          // below 0x80: a step, a gate, a velocity
  command,       // every other code from 0x80 (0x98, exclusive, among them): a step, then data
  marker,        // measure end, same measure, repeat start and end, 0xF5: no step, data only
  comment,       // the first event of a comment
  continuation,  // more data of the comment or exclusive before it
  end,           // end of track
};

constexpr EventKind event_kind(uint8_t code) {
  switch (code) {
    case EV_MEASURE_END: case EV_SAME_MEASURE: case EV_REPEAT_START: case EV_REPEAT_END: case EV_CONTROL:
      return EventKind::marker;
    case EV_COMMENT:
      return EventKind::comment;
    case EV_CONTINUATION:
      return EventKind::continuation;
    case EV_END:
      return EventKind::end;
    default:
      return code < FIRST_COMMAND ? EventKind::note : EventKind::command;
  }
}

// Byte 1 of the event is data, not a step time: the event takes no time.
constexpr bool takes_no_time(uint8_t code) {
  EventKind kind = event_kind(code);
  return kind != EventKind::note && kind != EventKind::command;
}

constexpr bool is_note(uint8_t code) { return event_kind(code) == EventKind::note; }

// Measure number of a same-measure event: ten bits, byte 1 and the low two of byte 2.
inline int same_measure_number(const uint8_t* ev) {
  return ev[EV_STEP] + (ev[EV_GATE] & 3) * 256;
}

}  // namespace zanto
