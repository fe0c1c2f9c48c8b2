// The Standard MIDI File of a song's music: format 1, the conductor first
// (title, memo, time and key signature, the tempo map), then the control
// files' lead-in where there is one, then one track per song track.
#include <algorithm>

#include "music/music.h"

namespace zanto {

namespace {

// Seven bits to a byte, highest group first, with the top bit set on every byte but the last. The
// groups come off the low end, so they are gathered in `bytes` and sent out backwards: 480 is 3 *
// 128 + 96 and becomes 83 60. Zero still gives one byte, and ten bytes hold any 64-bit value.
void put_number(std::string& out, uint64_t v) {
  char bytes[10];
  int n = 0;
  bytes[n++] = static_cast<char>(v & 0x7F);
  while (v >>= 7) bytes[n++] = static_cast<char>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(bytes[--n]);
}

void put_be(std::string& out, uint32_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<char>(v >> (8 * k)));
}

// A track chunk of messages at ticks (in order), ended at `end` or after its last message.
struct ChunkWriter {
  std::string data;
  // The latest tick written so far, from which the next delta is counted.
  int64_t now = 0;

  void add(const MidiMessage& m) {
    // A message whose tick lies before `now` gets delta 0, and `now` does not move back, so the
    // messages after it keep their own ticks.
    put_number(data, static_cast<uint64_t>(std::max<int64_t>(m.tick - now, 0)));
    now = std::max(now, m.tick);
    const std::string& b = m.bytes;
    // Messages are held without a length: a meta message is FF, its type and its data, so it needs
    // at least two bytes here, and the length goes in after the type.
    if (static_cast<uint8_t>(b[0]) == 0xFF) {
      data.append(b, 0, 2);
      put_number(data, b.size() - 2);
      data.append(b, 2, std::string::npos);
    } else if (static_cast<uint8_t>(b[0]) == 0xF0) {
      data.push_back('\xF0');
      put_number(data, b.size() - 1);
      data.append(b, 1, std::string::npos);
    } else {
      data += b;
    }
  }
  void add(int64_t tick, std::string bytes) { add(MidiMessage{tick, std::move(bytes)}); }
  void finish(std::string& file, int64_t end) {
    // With no data after the type, `add` writes length 0, giving FF 2F 00. The chunk's size is
    // known only after this, so the header follows it.
    add(std::max(end, now), std::string("\xFF\x2F", 2));
    file += "MTrk";
    put_be(file, static_cast<uint32_t>(data.size()), 4);
    file += data;
  }
};

std::string meta(uint8_t type, std::string data) { return std::string{'\xFF', static_cast<char>(type)} + data; }

}  // namespace

std::string smf_bytes(const Music& music) {
  int64_t end = 0;
  for (const MusicTrack& t : music.tracks) end = std::max(end, t.end);
  for (const MidiMessage& m : music.conductor) end = std::max(end, m.tick);
  for (const MidiMessage& m : music.setup) end = std::max(end, m.tick);

  const bool has_setup = !music.setup.empty();
  std::string file = "MThd";
  put_be(file, 6, 4);
  put_be(file, 1, 2);
  // This count must match the chunks written below: the conductor, the setup if there is one, and
  // the song's tracks.
  put_be(file, static_cast<uint32_t>(1 + (has_setup ? 1 : 0) + music.tracks.size()), 2);
  put_be(file, static_cast<uint32_t>(music.timebase), 2);

  ChunkWriter conductor;
  if (!music.title.empty()) conductor.add(0, meta(META_TRACK_NAME, music.title));
  for (const std::string& line : music.memo) conductor.add(0, meta(META_TEXT, line));
  conductor.add(0, meta(META_TIME_SIGNATURE, {static_cast<char>(music.numerator), static_cast<char>(music.denominator_log2),
                                              24, 8}));
  for (const MidiMessage& m : music.conductor) conductor.add(m);
  conductor.finish(file, end);

  if (has_setup) {
    ChunkWriter setup;
    for (const MidiMessage& m : music.setup) setup.add(m);
    // An end of 0 lets the chunk close at its own last message.
    setup.finish(file, 0);
  }
  for (const MusicTrack& t : music.tracks) {
    ChunkWriter track;
    if (!t.name.empty()) track.add(0, meta(META_TRACK_NAME, t.name));
    for (const MidiMessage& m : t.messages) track.add(m);
    track.finish(file, t.end);
  }
  return file;
}

}  // namespace zanto
