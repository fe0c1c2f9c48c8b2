// A song as music: for each track the MIDI messages it sends, at absolute
// ticks of the song's own timebase, with same-measure references and repeats
// played out, and the song-wide conductor (tempo map, key changes). What the
// Standard MIDI File writer and the page's player are made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/job.h"

namespace zanto {

// One message: a channel message, an exclusive (F0 ... F7) or a meta event
// (FF, its type, then its data without the length).
struct MidiMessage {
  int64_t tick = 0;
  std::string bytes;
};

inline constexpr uint8_t META_TEXT = 0x01;
inline constexpr uint8_t META_TRACK_NAME = 0x03;
inline constexpr uint8_t META_PORT = 0x21;
inline constexpr uint8_t META_TEMPO = 0x51;
inline constexpr uint8_t META_TIME_SIGNATURE = 0x58;
inline constexpr uint8_t META_KEY_SIGNATURE = 0x59;

struct MusicTrack {
  std::string name;  // the track's comment, Shift-JIS bytes, trailing spaces gone
  bool muted = false;
  std::vector<MidiMessage> messages;  // by tick; at one tick in the order they happen
  int64_t end = 0;                    // tick of its last message (its last release)
};

struct Music {
  int timebase = 48;
  std::string title;              // Shift-JIS bytes, trailing spaces gone
  std::vector<std::string> memo;  // the memo lines that hold text
  uint8_t numerator = 4;
  uint8_t denominator_log2 = 2;
  int tempo = 120;                        // the header's, whole BPM
  std::vector<MidiMessage> conductor;     // tempo map and key signatures, by tick, from tick 0
  std::vector<MidiMessage> setup;         // the control files' exclusives (lead-in), empty if none
  std::vector<MusicTrack> tracks;
  bool uses_port_b = false;
  int64_t shift = 0;  // ticks every event was moved later so that no negative ST+ starts before 0
  std::string control_files[2];  // the LA and the GS control files the header names (empty: none)
};

// Reads a song (`size` bytes, signature checked by the caller) into `music`:
// 0, or -1 after the message (a track cut short; a track that played out
// holds more events than a conversion takes).
int song_music(Job& job, const uint8_t* song, size_t size, Music& music);

// The LA and the GS control file the header of a song names (empty where
// none); a song shorter than its header names none.
void control_file_names(const uint8_t* song, size_t size, std::string names[2]);

// A control file the header names, as found beside the song.
struct ControlFile {
  std::string name;            // as the header names it
  bool found = false;
  std::vector<uint8_t> bytes;  // its content when found
};

// Puts the control files' exclusives into a lead-in of whole measures before
// the song (every track and the tempo map moved later by it) and names each
// one missing in a text event. `files` holds the LA and the GS file, in that
// order, as the header names them.
void add_control_files(Music& music, const ControlFile files[2]);

// The exclusives of a control file: the LA module's memory image (.CM6) or
// the GS module's settings (.GSD), each with its reset first and the pause
// in milliseconds that must follow it. Empty when the bytes are not such a file.
struct TimedExclusive {
  std::string bytes;
  int pause_ms = 20;
};
std::vector<TimedExclusive> la_exclusives(const std::vector<uint8_t>& cm6);
std::vector<TimedExclusive> gs_exclusives(const std::vector<uint8_t>& gsd);

// The song as a format-1 Standard MIDI File.
std::string smf_bytes(const Music& music);

}  // namespace zanto
