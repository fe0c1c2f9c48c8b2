// The control files a song names, as data-set exclusives in a lead-in of
// whole measures before the song, as the sequencer sends them to the modules
// before it plays.
#include <algorithm>
#include <cstring>

#include "music/music.h"

namespace zanto {

namespace {

constexpr size_t CHUNK = 128;  // data bytes in one message

// A data set (command 12h) to a module of manufacturer 41h, device 10h: the
// address in 7-bit bytes, the data, the checksum of both.
std::string data_set(uint8_t model, uint32_t address, const uint8_t* data, size_t n) {
  std::string s{'\xF0', '\x41', '\x10', static_cast<char>(model), '\x12'};
  const uint8_t a[3] = {static_cast<uint8_t>((address >> 14) & 0x7F), static_cast<uint8_t>((address >> 7) & 0x7F),
                        static_cast<uint8_t>(address & 0x7F)};
  unsigned sum = 0;
  for (uint8_t b : a) {
    s.push_back(static_cast<char>(b));
    sum += b;
  }
  for (size_t i = 0; i < n; ++i) {
    s.push_back(static_cast<char>(data[i] & 0x7F));
    sum += data[i] & 0x7F;
  }
  s.push_back(static_cast<char>((128 - sum % 128) % 128));
  s.push_back('\xF7');
  return s;
}

// An address of the module's map (three 7-bit bytes) as one number, so that
// offsets add to it.
constexpr uint32_t address(uint8_t h, uint8_t m, uint8_t l) { return (h << 14) | (m << 7) | l; }

// An area of `n` bytes at `offset` of the file, sent to `to` in messages of at most CHUNK bytes.
void send_area(std::vector<TimedExclusive>& out, uint8_t model, const std::vector<uint8_t>& file, size_t offset,
               size_t n, uint32_t to) {
  for (size_t done = 0; done < n; done += CHUNK) {
    const size_t part = std::min(CHUNK, n - done);
    out.push_back({data_set(model, to + static_cast<uint32_t>(done), file.data() + offset + done, part), 20});
  }
}

constexpr uint8_t LA_MODEL = 0x16;
constexpr uint8_t GS_MODEL = 0x42;
constexpr size_t LA_IMAGE_END = 0x4E34;  // the LA module's part; a PCM section may follow
constexpr size_t GSD_SIZE = 0xA71;

}  // namespace

std::vector<TimedExclusive> la_exclusives(const std::vector<uint8_t>& cm6) {
  std::vector<TimedExclusive> out;
  if (cm6.size() < LA_IMAGE_END) return out;
  const uint8_t reset[] = {0x00};
  out.push_back({data_set(LA_MODEL, address(0x7F, 0, 0), reset, 1), 420});
  send_area(out, LA_MODEL, cm6, 0x80, 0x17, address(0x10, 0, 0));  // system area
  // Patch settings of the 8 parts and the rhythm part, then the rhythm keys:
  // one run of the module's map from 03 00 00.
  send_area(out, LA_MODEL, cm6, 0xA0, 9 * 16 + 85 * 4, address(0x03, 0, 0));
  for (size_t k = 0; k < 8; ++k) send_area(out, LA_MODEL, cm6, 0x284 + k * 0xF6, 0xF6, address(0x04, 0, 0) + k * 0xF6);
  send_area(out, LA_MODEL, cm6, 0xA34, 128 * 8, address(0x05, 0, 0));
  for (size_t k = 0; k < 64; ++k) send_area(out, LA_MODEL, cm6, 0xE34 + k * 0x100, 0xF6, address(0x08, 0, 0) + k * 0x100);
  return out;
}

std::vector<TimedExclusive> gs_exclusives(const std::vector<uint8_t>& gsd) {
  std::vector<TimedExclusive> out;
  static constexpr char mark[] = "GS CONTROL 1.0";
  if (gsd.size() < GSD_SIZE || std::memcmp(gsd.data() + 0x0E, mark, sizeof mark - 1) != 0) return out;
  const uint8_t reset[] = {0x00};
  out.push_back({data_set(GS_MODEL, address(0x40, 0x00, 0x7F), reset, 1), 50});
  return out;
}

void add_control_files(Music& music, const ControlFile files[2]) {
  std::vector<TimedExclusive> exclusives;
  std::vector<std::string> notes;
  for (int k = 0; k < 2; ++k) {
    const ControlFile& f = files[k];
    if (f.name.empty()) continue;
    if (!f.found) {
      notes.push_back("control file " + f.name + " not found: not sent");
      continue;
    }
    std::vector<TimedExclusive> made = k == 0 ? la_exclusives(f.bytes) : gs_exclusives(f.bytes);
    if (made.empty()) {
      notes.push_back("control file " + f.name + " is not one: not sent");
      continue;
    }
    if (k == 1) notes.push_back("control file " + f.name + ": GS reset only");
    exclusives.insert(exclusives.end(), made.begin(), made.end());
  }
  for (const std::string& n : notes) music.conductor.insert(music.conductor.begin(), {0, "\xFF\x01" + n});
  if (exclusives.empty()) return;

  // Each message after the pause its predecessor needs, at the header's tempo.
  const int64_t tb = music.timebase;
  int64_t tick = 0;
  for (const TimedExclusive& x : exclusives) {
    music.setup.push_back({tick, x.bytes});
    tick += std::max<int64_t>(1, (x.pause_ms * tb * music.tempo + 59999) / 60000);
  }
  const int64_t measure = music.numerator * tb * 4 / (int64_t{1} << music.denominator_log2);
  const int64_t lead_in = std::max<int64_t>(1, (tick + measure - 1) / measure) * measure;
  for (MidiMessage& m : music.conductor) {
    if (static_cast<uint8_t>(m.bytes[1]) != META_TEXT || m.tick != 0) m.tick += lead_in;
  }
  // The lead-in plays at the header's tempo, the song's first tempo.
  uint32_t us = 60000000u / static_cast<uint32_t>(music.tempo);
  music.conductor.insert(music.conductor.begin(),
                         {0, std::string{'\xFF', '\x51', static_cast<char>(us >> 16), static_cast<char>(us >> 8),
                                         static_cast<char>(us)}});
  for (MusicTrack& t : music.tracks) {
    for (MidiMessage& m : t.messages) m.tick += lead_in;
    if (!t.messages.empty()) t.end += lead_in;
  }
  music.shift += lead_in;
}

}  // namespace zanto
