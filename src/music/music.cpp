#include "music/music.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/messages.h"
#include "common/speak.h"
#include "common/timebases.h"
#include "song/measure_table.h"
#include "song/song_format.h"

namespace zanto {

namespace {

using Event = std::array<uint8_t, EVENT_SIZE>;

constexpr int TITLE_OFFSET = 0x20;
constexpr int TITLE_SIZE = 64;
constexpr int MEMO_OFFSET = 0x60;
constexpr int MEMO_LINES = 12;
constexpr int MEMO_LINE_SIZE = 28;
constexpr int TEMPO_OFFSET = 0x1C1;
constexpr int NUMERATOR_OFFSET = 0x1C2;
constexpr int DENOMINATOR_OFFSET = 0x1C3;
constexpr int KEY_OFFSET = 0x1C4;
constexpr int PLAY_BIAS_OFFSET = 0x1C5;
constexpr int CONTROL_FILE_OFFSETS[2] = {0x1C6, 0x1D6};
constexpr int CONTROL_FILE_NAME_SIZE = 12;
constexpr int USER_EXCLUSIVE_OFFSET = 0x406;
constexpr int USER_EXCLUSIVE_SLOT = 48;
constexpr int USER_EXCLUSIVE_NAME = 24;
constexpr int USER_EXCLUSIVE_BODY = 24;

constexpr int TRACK_CHANNEL = 4;
constexpr int TRACK_KEY_OFFSET = 5;
constexpr int TRACK_MODE = 7;
constexpr int TRACK_COMMENT = 8;
constexpr int TRACK_COMMENT_SIZE = 36;
constexpr uint8_t CHANNEL_OFF = 0xFF;

std::string trimmed(const uint8_t* p, size_t n) {
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  std::string s(reinterpret_cast<const char*>(p), n);
  // A NUL inside a name ends it for a reader of C strings; spaces keep the layout.
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

std::string meta(uint8_t type, const std::string& data) { return std::string{'\xFF', static_cast<char>(type)} + data; }

std::string tempo_meta(int bpm) {
  uint32_t us = 60000000u / static_cast<uint32_t>(bpm);
  return meta(META_TEMPO, {static_cast<char>(us >> 16), static_cast<char>(us >> 8), static_cast<char>(us)});
}

// Key signature coding of header byte 0x1C4 and event 0xF5: the number of
// accidentals in bits 0-2, flats in bit 3, minor in bit 4.
std::string key_meta(uint8_t key) {
  int count = key & 7;
  int sharps_or_flats = key & 8 ? -count : count;
  return meta(META_KEY_SIGNATURE, {static_cast<char>(sharps_or_flats), static_cast<char>((key >> 4) & 1)});
}

// A channel of the song: port A or B, 0-15, or off.
struct Channel {
  bool off = true;
  uint8_t port = 0;
  uint8_t number = 0;
};

Channel header_channel(uint8_t byte) {
  if (byte > 0x1F) return {};
  return {false, static_cast<uint8_t>(byte >> 4), static_cast<uint8_t>(byte & 15)};
}

// 0xE6: 0 off, 1-16 port A, 17-32 port B; anything past that is off too.
Channel changed_channel(uint8_t value) { return value == 0 || value > 32 ? Channel{} : header_channel(value - 1); }

// The track's events as a conversion reads them: after the header, up to and
// including the first end-of-track event.
struct TrackBytes {
  const uint8_t* header = nullptr;
  std::vector<Event> events;
};

// Frames the tracks as the conversion does: as many as the header declares,
// fewer when the song ends at a track boundary; a track cut short fails.
int frame_tracks(Job& job, const uint8_t* song, size_t size, std::vector<TrackBytes>& tracks) {
  if (size < static_cast<size_t>(SONG_HEADER_SIZE)) {
    return fail(job, msg::input_read_failure_sts, job.input, static_cast<long>(size));
  }
  const int declared = song[TRACK_COUNT_OFFSET] == TRACKS_36 ? 36 : 18;
  size_t pos = SONG_HEADER_SIZE;
  for (int t = 0; t < declared && pos < size; ++t) {
    if (size - pos < static_cast<size_t>(TRACK_HEADER_SIZE)) {
      return fail(job, msg::input_read_failure_sts, job.input, static_cast<long>(size - pos));
    }
    TrackBytes track;
    track.header = song + pos;
    pos += TRACK_HEADER_SIZE;
    for (;;) {
      if (size - pos < static_cast<size_t>(EVENT_SIZE)) {
        return fail(job, msg::input_read_failure_sts, job.input, static_cast<long>(size - pos));
      }
      const uint8_t* e = song + pos;
      track.events.push_back({e[0], e[1], e[2], e[3]});
      pos += EVENT_SIZE;
      if (e[EV_CODE] == EV_END) break;
    }
    tracks.push_back(std::move(track));
  }
  return 0;
}

// Same-measure references played out as the conversion expands them: a
// measure end goes before a reference inside an open measure, the reference
// is a measure of its own, it copies the measure its number names (a number
// past the current measure names the first, its own number nothing) up to a
// measure end or the next reference, and a reference to a reference copies
// what that one named. Then repeats, innermost first, each block played as
// often as its count says (0: twice). A track grown past what a conversion
// takes is refused, as a conversion refuses it.
int play_out_structure(Job& job, int track, const std::vector<Event>& stored, std::vector<Event>& out) {
  std::vector<Event> source;  // the track with the measure ends the conversion inserts
  source.reserve(stored.size());
  bool open = false;
  for (const Event& e : stored) {
    if (e[EV_CODE] == EV_MEASURE_END) {
      open = false;
    } else if (e[EV_CODE] != EV_SAME_MEASURE) {
      open = true;
    } else if (open) {
      source.push_back({EV_MEASURE_END, 0, 0, 0});
      open = false;
    }
    source.push_back(e);
  }

  long counted = 0;
  auto counts = [](uint8_t code) { return code != EV_REPEAT_START && code != EV_REPEAT_END; };
  auto put = [&](const Event& e) {
    if (counts(e[EV_CODE]) && ++counted > MAX_TRACK_EVENTS) return false;
    out.push_back(e);
    return true;
  };
  std::vector<Event> references_out;
  std::swap(out, references_out);
  MeasureTable measures;
  measures.set(0, 0);
  int index = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const Event& e = source[i];
    if (e[EV_CODE] == EV_MEASURE_END) {
      if (!put(e)) return fail(job, msg::too_many_events, job.input, track);
      measures.set(++index, static_cast<uint32_t>(i + 1));
    } else if (e[EV_CODE] == EV_SAME_MEASURE) {
      int m = same_measure_number(e.data());
      if (m > index) m = 0;
      if (m == index) {
        if (!put({EV_MEASURE_END, 0, 0, 0})) return fail(job, msg::too_many_events, job.input, track);
      } else {
        for (size_t k = measures.at(m);; ++k) {
          if (k >= source.size()) return fail(job, msg::input_read_failure, job.input);
          const Event& c = source[k];
          if (c[EV_CODE] == EV_SAME_MEASURE) {
            if (!put({EV_MEASURE_END, 0, 0, 0})) return fail(job, msg::too_many_events, job.input, track);
            break;
          }
          if (!put(c)) return fail(job, msg::too_many_events, job.input, track);
          if (c[EV_CODE] == EV_MEASURE_END) break;
        }
      }
      measures.set(index, measures.at(m));
      measures.set(++index, static_cast<uint32_t>(i + 1));
    } else {
      if (!put(e)) return fail(job, msg::too_many_events, job.input, track);
    }
  }
  // The copy of a named measure always ends at a measure end or a reference
  // of the source: the measures it can name are closed ones.
  std::swap(out, references_out);

  counted = 0;
  std::vector<size_t> starts;
  for (const Event& e : references_out) {
    if (e[EV_CODE] == EV_REPEAT_START) {
      starts.push_back(out.size());
    } else if (e[EV_CODE] == EV_REPEAT_END) {
      if (starts.empty()) continue;
      const size_t start = starts.back();
      starts.pop_back();
      const size_t end = out.size();
      const int times = e[EV_STEP] == 0 ? 2 : e[EV_STEP];
      if (end - start > 0 && counted + static_cast<long>(end - start) * (times - 1) > MAX_TRACK_EVENTS) {
        return fail(job, msg::too_many_events, job.input, track);
      }
      // Copied by index: a range of the vector itself is no argument to its insert.
      out.reserve(out.size() + (end - start) * static_cast<size_t>(times - 1));
      for (int n = 1; n < times; ++n) {
        for (size_t k = start; k < end; ++k) {
          const Event copy = out[k];
          out.push_back(copy);
        }
      }
      counted += static_cast<long>(end - start) * (times - 1);
    } else {
      if (!put(e)) return fail(job, msg::too_many_events, job.input, track);
      if (e[EV_CODE] == EV_END) break;
    }
  }
  return 0;
}

// A tempo change of some track, for the song-wide tempo map.
struct TempoChange {
  int64_t tick;
  int order;  // which came first at one tick
  uint8_t rate;
  uint8_t gradation;
};

// Steps of a 48-per-quarter clock a gradual change takes: 255 for the
// gentlest (1), falling by 30 for each doubling, 15 for the steepest (255).
int ramp_steps(int gradation) {
  return static_cast<int>(std::lround(255.0 - 30.0 * std::log2(static_cast<double>(gradation))));
}

// The tempo map: every change sets the song's tempo to the header's x rate /
// 64 in whole BPM, at once or by a ramp that moves every 2 steps of the
// 48-per-quarter clock and that the next change cuts short.
std::vector<MidiMessage> tempo_map(std::vector<TempoChange> changes, int header_bpm, int timebase) {
  std::stable_sort(changes.begin(), changes.end(), [](const TempoChange& a, const TempoChange& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::vector<MidiMessage> map{{0, tempo_meta(header_bpm)}};
  int bpm = header_bpm;
  auto set = [&](int64_t tick, int value) {
    value = std::max(value, 1);
    if (!map.empty() && map.back().tick == tick) {
      map.back().bytes = tempo_meta(value);
    } else if (value != bpm) {
      map.push_back({tick, tempo_meta(value)});
    }
    bpm = value;
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    const TempoChange& c = changes[i];
    const int target = header_bpm * c.rate / 64;
    if (c.gradation == 0) {
      set(c.tick, target);
      continue;
    }
    const int64_t until = i + 1 < changes.size() ? changes[i + 1].tick : INT64_MAX;
    const int start = bpm;
    const int n = ramp_steps(c.gradation);
    for (int elapsed = 2; elapsed < n; elapsed += 2) {
      const int64_t tick = c.tick + static_cast<int64_t>(elapsed) * timebase / 48;
      if (tick >= until) break;
      // Whole BPM, truncated: a falling ramp rounds down as a rising one does.
      const int moved = (target - start) * elapsed;
      set(tick, start + (moved >= 0 ? moved / n : -((-moved + n - 1) / n)));
    }
    const int64_t end = c.tick + static_cast<int64_t>(n) * timebase / 48;
    if (end < until) set(end, target);
  }
  return map;
}

// The exclusive of a body with placeholders: 0x80 and 0x81 the sending
// event's bytes 2 and 3, 0x82 its channel, 0x83 starts the checksum, 0x84 is
// it; the body ends at 0xF7 or where it ends. A body holding any other byte
// from 0x80 is no message.
bool fill_exclusive(const uint8_t* body, size_t n, uint8_t gt, uint8_t ve, uint8_t channel, std::string& out) {
  out.assign(1, '\xF0');
  unsigned sum = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = body[i];
    if (b == 0xF7) break;
    switch (b) {
      case 0x80: b = gt & 0x7F; break;
      case 0x81: b = ve & 0x7F; break;
      case 0x82: b = channel; break;
      case 0x83: sum = 0; continue;
      case 0x84: b = static_cast<uint8_t>((128 - sum % 128) % 128); break;
      default:
        if (b >= 0x80) return false;
    }
    sum += b;
    out.push_back(static_cast<char>(b));
  }
  out.push_back('\xF7');
  return true;
}

struct Held {
  int64_t end = -1;  // tick it is released at; -1: not held
  Channel channel;
};

struct Player {
  const uint8_t* song = nullptr;
  std::vector<MidiMessage>* out = nullptr;
  std::vector<TempoChange>* tempos = nullptr;
  std::vector<MidiMessage>* keys = nullptr;
  std::array<Held, 128> held{};
  Channel channel;
  uint8_t dev41 = 0x10, model41 = 0x16, addr41[2] = {0x00, 0x10};
  uint8_t dev43 = 0x10, model43 = 0x4C, addr43[2] = {0x00, 0x00};

  void send(int64_t t, std::string bytes) { out->push_back({t, std::move(bytes)}); }
  void channel_message(int64_t t, uint8_t status, uint8_t a) {
    if (!channel.off) send(t, {static_cast<char>(status | channel.number), static_cast<char>(a & 0x7F)});
  }
  void channel_message(int64_t t, uint8_t status, uint8_t a, uint8_t b) {
    if (!channel.off) {
      send(t, {static_cast<char>(status | channel.number), static_cast<char>(a & 0x7F), static_cast<char>(b & 0x7F)});
    }
  }
  void exclusive(int64_t t, std::initializer_list<uint8_t> bytes) {
    if (channel.off) return;
    std::string s;
    for (uint8_t b : bytes) s.push_back(static_cast<char>(b));
    send(t, std::move(s));
  }
  int64_t next_release = INT64_MAX;  // earliest end of a held note

  void hold(int key, int64_t end, Channel ch) {
    held[key] = {end, ch};
    next_release = std::min(next_release, end);
  }
  // Releases, in the order they end, the notes that end by `t`.
  void release_until(int64_t t) {
    if (next_release > t) return;
    for (;;) {
      int key = -1;
      for (int k = 0; k < 128; ++k) {
        if (held[k].end >= 0 && held[k].end <= t && (key < 0 || held[k].end < held[key].end)) key = k;
      }
      if (key < 0) break;
      const Held h = held[key];
      send(h.end, {static_cast<char>(0x80 | h.channel.number), static_cast<char>(key), '\x40'});
      held[key].end = -1;
    }
    next_release = INT64_MAX;
    for (const Held& h : held) {
      if (h.end >= 0) next_release = std::min(next_release, h.end);
    }
  }
};

void play_track(Player& p, const TrackBytes& tb, const std::vector<Event>& events, int64_t start, int bias,
                bool uses_port_b) {
  const uint8_t* header = tb.header;
  p.channel = header_channel(header[TRACK_CHANNEL]);
  const uint8_t offset_byte = header[TRACK_KEY_OFFSET];
  const int transpose = offset_byte & 0x80 ? 0 : ((offset_byte & 0x40) ? (offset_byte & 0x7F) - 128 : offset_byte) + bias;
  if (uses_port_b) p.send(start, meta(META_PORT, {static_cast<char>(p.channel.port)}));
  // Tick 0 of the track when held notes are counted: events before a held
  // note's release are sent before it, so the release of a long note lands
  // among them by the sort of the caller.
  int64_t t = start;
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    const uint8_t code = e[EV_CODE];
    if (code == EV_END) break;
    p.release_until(t);
    if (is_note(code)) {
      const int key = code + transpose;
      const uint8_t gate = e[EV_GATE], velocity = e[EV_VELOCITY];
      if (gate > 0 && velocity > 0 && !p.channel.off && key >= 0 && key < 128) {
        Held& h = p.held[key];
        if (h.end > t) {
          p.hold(key, t + gate, h.channel);  // the tie: the held note goes on for the new gate
        } else {
          p.send(t, {static_cast<char>(0x90 | p.channel.number), static_cast<char>(key), static_cast<char>(velocity & 0x7F)});
          p.hold(key, t + gate, p.channel);
        }
      }
      t += e[EV_STEP];
      continue;
    }
    const uint8_t b2 = e[EV_GATE], b3 = e[EV_VELOCITY];
    switch (code) {
      case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
        if (p.channel.off) break;
        const uint8_t* slot = p.song + USER_EXCLUSIVE_OFFSET + USER_EXCLUSIVE_SLOT * (code - 0x90);
        std::string sx;
        if (fill_exclusive(slot + USER_EXCLUSIVE_NAME, USER_EXCLUSIVE_BODY, b2, b3, p.channel.number, sx)) {
          p.send(t, std::move(sx));
        }
        break;
      }
      case EV_EXCLUSIVE: {
        std::vector<uint8_t> body;
        size_t k = i + 1;
        for (; k < events.size() && events[k][EV_CODE] == EV_CONTINUATION; ++k) {
          body.push_back(events[k][EV_GATE]);
          body.push_back(events[k][EV_VELOCITY]);
        }
        std::string sx;
        if (!p.channel.off && fill_exclusive(body.data(), body.size(), b2, b3, p.channel.number, sx)) {
          p.send(t, std::move(sx));
        }
        i = k - 1;
        break;
      }
      case 0xC0: case 0xC1: case 0xC2: {
        static constexpr uint8_t group[] = {0x08, 0x00, 0x04};
        const uint8_t n = p.channel.number;
        p.exclusive(t, {0xF0, 0x43, static_cast<uint8_t>(0x10 + n), static_cast<uint8_t>(group[code - 0xC0] | (b2 >> 7)),
                        static_cast<uint8_t>(b2 & 0x7F), static_cast<uint8_t>(b3 & 0x7F), 0xF7});
        break;
      }
      case 0xC5:
        p.exclusive(t, {0xF0, 0x43, static_cast<uint8_t>(0x10 + p.channel.number), 0x15, static_cast<uint8_t>(b2 & 0x7F),
                        static_cast<uint8_t>(b3 & 0x0F), static_cast<uint8_t>(b3 >> 4), 0xF7});
        break;
      case 0xC6:
        p.exclusive(t, {0xF0, 0x43, 0x75, p.channel.number, 0x10, static_cast<uint8_t>(b2 & 0x7F),
                        static_cast<uint8_t>(b3 & 0x7F), 0xF7});
        break;
      case 0xCA: case 0xCB:
        p.exclusive(t, {0xF0, 0x43, static_cast<uint8_t>(0x10 + p.channel.number), 0x10,
                        static_cast<uint8_t>(code == 0xCA ? 0x7B : 0x7C), static_cast<uint8_t>(b2 & 0x7F),
                        static_cast<uint8_t>(b3 & 0x7F), 0xF7});
        break;
      case 0xC3: case 0xC7: case 0xC8: case 0xC9: case 0xCC: case 0xCD: case 0xCE: case 0xCF: {
        uint8_t g = 0;
        switch (code) {
          case 0xC3: g = 0x11; break;
          case 0xC7: g = 0x12; break;
          case 0xC8: g = 0x13; break;
          case 0xC9: g = 0x10; break;
          case 0xCC: g = 0x1B; break;
          case 0xCD: g = 0x18; break;
          case 0xCE: g = 0x19; break;
          default: g = 0x1A; break;
        }
        p.exclusive(t, {0xF0, 0x43, static_cast<uint8_t>(0x10 + p.channel.number), g, static_cast<uint8_t>(b2 & 0x7F),
                        static_cast<uint8_t>(b3 & 0x7F), 0xF7});
        break;
      }
      case 0xD0: p.addr43[0] = b2 & 0x7F; p.addr43[1] = b3 & 0x7F; break;
      case 0xD1: p.dev43 = b2 & 0x7F; p.model43 = b3 & 0x7F; break;
      case 0xD2:
        p.exclusive(t, {0xF0, 0x43, p.dev43, p.model43, p.addr43[0], p.addr43[1], static_cast<uint8_t>(b2 & 0x7F),
                        static_cast<uint8_t>(b3 & 0x7F), 0xF7});
        break;
      case 0xD3:
        p.exclusive(t, {0xF0, 0x43, 0x10, 0x4C, p.addr43[0], p.addr43[1], static_cast<uint8_t>(b2 & 0x7F),
                        static_cast<uint8_t>(b3 & 0x7F), 0xF7});
        break;
      case 0xDC:
        p.exclusive(t, {0xF0, 0x41, 0x32, p.channel.number, static_cast<uint8_t>(b2 & 0x7F), static_cast<uint8_t>(b3 & 0x7F), 0xF7});
        break;
      case 0xDD: p.addr41[0] = b2 & 0x7F; p.addr41[1] = b3 & 0x7F; break;
      case 0xDF: p.dev41 = b2 & 0x7F; p.model41 = b3 & 0x7F; break;
      case 0xDE: {
        const uint8_t lo = b2 & 0x7F, data = b3 & 0x7F;
        const uint8_t cs = static_cast<uint8_t>((128 - (p.addr41[0] + p.addr41[1] + lo + data) % 128) % 128);
        p.exclusive(t, {0xF0, 0x41, p.dev41, p.model41, 0x12, p.addr41[0], p.addr41[1], lo, data, cs, 0xF7});
        break;
      }
      case 0xE1: case 0xE2:
        p.channel_message(t, 0xB0, code == 0xE1 ? 32 : 0, b3);
        p.channel_message(t, 0xC0, b2);
        break;
      case 0xE6: {
        const Channel next = changed_channel(b2);
        if (uses_port_b && !next.off && (p.channel.off || next.port != p.channel.port)) {
          p.send(t, meta(META_PORT, {static_cast<char>(next.port)}));
        }
        p.channel = next;
        break;
      }
      case 0xE7:
        if (b2 != 0) p.tempos->push_back({t, static_cast<int>(p.tempos->size()), b2, b3});
        break;
      case 0xEA: p.channel_message(t, 0xD0, b2); break;
      case 0xEB: p.channel_message(t, 0xB0, b2, b3); break;
      case 0xEC: p.channel_message(t, 0xC0, b2); break;
      case 0xED: p.channel_message(t, 0xA0, b2, b3); break;
      case 0xEE: p.channel_message(t, 0xE0, b2, b3); break;
      case EV_CONTROL: p.keys->push_back({t, key_meta(e[EV_STEP])}); break;
      case EV_COMMENT: {
        std::vector<uint8_t> text{b2, b3};
        size_t k = i + 1;
        for (; k < events.size() && events[k][EV_CODE] == EV_CONTINUATION; ++k) {
          text.push_back(events[k][EV_GATE]);
          text.push_back(events[k][EV_VELOCITY]);
        }
        std::string s = trimmed(text.data(), text.size());
        if (!s.empty()) p.send(t, meta(META_TEXT, s));
        i = k - 1;
        break;
      }
      default:
        break;  // 0xE5 key scan, 0x99, measure ends, undefined codes: no MIDI
    }
    if (!takes_no_time(code)) t += e[EV_STEP];
  }
  p.release_until(INT64_MAX);
}

void sort_by_tick(std::vector<MidiMessage>& messages) {
  std::stable_sort(messages.begin(), messages.end(),
                   [](const MidiMessage& a, const MidiMessage& b) { return a.tick < b.tick; });
}

// ST+ is signed when the song's track-count byte is set or every track's
// value reads as -99..+99 signed; the earliest files stored it unsigned.
bool st_plus_signed(const uint8_t* song, const std::vector<TrackBytes>& tracks) {
  if (song[TRACK_COUNT_OFFSET] != 0) return true;
  for (const TrackBytes& t : tracks) {
    const int v = static_cast<int8_t>(t.header[ST_PLUS_OFFSET]);
    if (v < -99 || v > 99) return false;
  }
  return true;
}

}  // namespace

void control_file_names(const uint8_t* song, size_t size, std::string names[2]) {
  for (int k = 0; k < 2; ++k) {
    names[k] = size >= static_cast<size_t>(SONG_HEADER_SIZE) ? trimmed(song + CONTROL_FILE_OFFSETS[k], CONTROL_FILE_NAME_SIZE)
                                                              : std::string();
  }
}

int song_music(Job& job, const uint8_t* song, size_t size, Music& music) {
  std::vector<TrackBytes> tracks;
  if (frame_tracks(job, song, size, tracks) != 0) return -1;
  music = Music{};
  music.timebase = song_timebase(song, size);
  music.title = trimmed(song + TITLE_OFFSET, TITLE_SIZE);
  for (int line = 0; line < MEMO_LINES; ++line) {
    std::string text = trimmed(song + MEMO_OFFSET + line * MEMO_LINE_SIZE, MEMO_LINE_SIZE);
    if (!text.empty()) music.memo.push_back(std::move(text));
  }
  const uint8_t num = song[NUMERATOR_OFFSET], den = song[DENOMINATOR_OFFSET];
  int log2 = -1;
  for (int k = 0; k <= 6; ++k) {
    if (den == (1 << k)) log2 = k;
  }
  if (num != 0 && log2 >= 0) {
    music.numerator = num;
    music.denominator_log2 = static_cast<uint8_t>(log2);
  }
  music.tempo = song[TEMPO_OFFSET] != 0 ? song[TEMPO_OFFSET] : 120;
  control_file_names(song, size, music.control_files);
  const int bias = static_cast<int8_t>(song[PLAY_BIAS_OFFSET]);

  const bool signed_st = st_plus_signed(song, tracks);
  std::vector<int64_t> starts;
  int64_t earliest = 0;
  for (const TrackBytes& t : tracks) {
    const uint8_t b = t.header[ST_PLUS_OFFSET];
    starts.push_back(signed_st ? static_cast<int8_t>(b) : b);
    const uint8_t ch = t.header[TRACK_CHANNEL];
    if (t.header[TRACK_MODE] != 1 && ch >= 0x10 && ch <= 0x1F) music.uses_port_b = true;
    if (t.header[TRACK_MODE] != 1) earliest = std::min(earliest, starts.back());
  }

  std::vector<std::vector<Event>> played(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].header[TRACK_MODE] == 1) continue;
    if (play_out_structure(job, static_cast<int>(i) + 1, tracks[i].events, played[i]) != 0) return -1;
    for (const Event& e : played[i]) {
      if (e[EV_CODE] == 0xE6 && e[EV_GATE] >= 17 && e[EV_GATE] <= 32) music.uses_port_b = true;
    }
  }

  music.shift = -earliest;
  std::vector<TempoChange> tempos;
  std::vector<MidiMessage> keys{{0, key_meta(song[KEY_OFFSET])}};
  for (size_t i = 0; i < tracks.size(); ++i) {
    MusicTrack track;
    track.name = trimmed(tracks[i].header + TRACK_COMMENT, TRACK_COMMENT_SIZE);
    track.muted = tracks[i].header[TRACK_MODE] == 1;
    if (!track.muted) {
      Player p;
      p.song = song;
      p.out = &track.messages;
      p.tempos = &tempos;
      p.keys = &keys;
      play_track(p, tracks[i], played[i], starts[i] + music.shift, bias, music.uses_port_b);
      sort_by_tick(track.messages);
      if (!track.messages.empty()) track.end = track.messages.back().tick;
    }
    std::vector<Event>().swap(played[i]);
    music.tracks.push_back(std::move(track));
  }
  music.conductor = tempo_map(std::move(tempos), music.tempo, music.timebase);
  music.conductor.insert(music.conductor.end(), keys.begin(), keys.end());
  sort_by_tick(music.conductor);
  return 0;
}

}  // namespace zanto
