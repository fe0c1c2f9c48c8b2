#include "support/song_gen.h"

#include <algorithm>
#include <random>
#include <vector>

#include "support/rounding.h"

namespace zt {

namespace {

constexpr int MAX_DEPTH = 3;
constexpr int MAX_MEASURE_COUNT = 990;  // stays below the converter's measure table
constexpr int MIN_BUDGET = 2 * MAX_DEPTH + 6;  // the smallest track that still gets some events

struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }  // inclusive
  bool percent(int p) { return range(0, 99) < p; }
  uint8_t byte() { return static_cast<uint8_t>(range(0, 255)); }
};

struct Measure {
  int length = 0;       // events once played out
  bool copyable = true; // holds no repeat bracket
};

struct Frame {
  int length = 0;  // events inside the open block once played out
};

// Builds one track's events while counting how many events the track will
// hold once same-measure references and repeats are played out.
struct TrackBuilder {
  const SongGenOptions& opt;
  Rng& rng;
  int budget;
  std::vector<Event> events;
  std::vector<Measure> measures;  // closed measures
  Measure current;
  bool measure_open = false;
  int measure_target = 4;
  std::vector<Frame> frames;
  int total = 0;

  TrackBuilder(const SongGenOptions& o, Rng& r, int b) : opt(o), rng(r), budget(b) {}

  int room() const { return budget - total; }

  void count(int n) {
    total += n;
    current.length += n;
    for (Frame& f : frames) f.length += n;
  }

  void put(const Event& e) {
    events.push_back(e);
    uint8_t code = e[0];
    if (code == 0xF9 || code == 0xF8) {
      // A bracket opens a measure like any other event, but plays nothing.
      current.copyable = false;
      measure_open = true;
      return;
    }
    count(1);
    if (code != 0xFD) measure_open = true;
  }

  void close_measure() {
    measures.push_back(current);
    current = Measure{};
    measure_open = false;
    measure_target = rng.range(1, 12);
  }

  void measure_end() {
    put({0xFD, 0, 0, 0});
    close_measure();
  }

  int step() {
    int s;
    switch (rng.range(0, 3)) {
      case 0: s = rng.range(0, 255); break;                                   // any value
      case 1: s = std::vector<int>{3, 6, 12, 24, 48, 96, 192}[rng.range(0, 6)]; break;
      case 2: s = rng.range(1, 24); break;
      default: s = rng.range(20, 120); break;
    }
    return std::min(s, opt.max_step);
  }

  int gate_for(int s) {
    int g;
    if (rng.percent(opt.long_gate_percent) && s < 255) g = rng.range(s + 1, 255);
    else if (rng.percent(10)) g = 0;
    else g = rng.range(0, s);
    return std::min(g, opt.max_gate);
  }

  Event note(int s, int g) {
    return {static_cast<uint8_t>(rng.range(0, 127)), static_cast<uint8_t>(s), static_cast<uint8_t>(g),
            static_cast<uint8_t>(rng.range(1, 127))};
  }

  void chord() {
    int members = rng.range(1, 3);
    if (room() < members + 2) return;
    int shortest = 255;
    for (int k = 0; k < members; ++k) {
      int g = std::min(rng.range(1, 255), opt.max_gate);
      shortest = std::min(shortest, g);
      put(note(0, std::max(g, 1)));
    }
    // The note that closes the chord is short in steps, or ends well before
    // the chord notes, or the chord waits on a command.
    if (rng.percent(20)) {
      put({static_cast<uint8_t>(rng.range(0x80, 0x97)), static_cast<uint8_t>(step()), rng.byte(), rng.byte()});
      return;
    }
    int s = step();
    if (s == 0) s = 1;
    int g = gate_for(s);
    if (s > 19 && g > shortest - 3) g = std::max(0, shortest - 3);
    put(note(s, g));
  }

  void command() {
    switch (rng.range(0, 4)) {
      case 0: {
        // Exclusive with its continuation events.
        int more = rng.range(1, 4);
        if (room() < more + 1) return;
        put({0x98, static_cast<uint8_t>(step()), rng.byte(), rng.byte()});
        for (int k = 0; k < more; ++k) put({0xF7, rng.byte(), rng.byte(), rng.byte()});
        return;
      }
      case 1: {
        // Comment text in continuation events.
        int more = rng.range(0, 4);
        if (room() < more + 1) return;
        put({0xF6, rng.byte(), static_cast<uint8_t>(rng.range(0x20, 0x7E)), static_cast<uint8_t>(rng.range(0x20, 0x7E))});
        for (int k = 0; k < more; ++k)
          put({0xF7, rng.byte(), static_cast<uint8_t>(rng.range(0x20, 0x7E)), static_cast<uint8_t>(rng.range(0x20, 0x7E))});
        return;
      }
      case 2:
        put({0xF5, rng.byte(), rng.byte(), rng.byte()});
        return;
      default: {
        // An ordinary command: any code from 0x80 to 0xF4 but the exclusive.
        uint8_t code;
        do code = static_cast<uint8_t>(rng.range(0x80, 0xF4));
        while (code == 0x98);
        put({code, static_cast<uint8_t>(step()), rng.byte(), rng.byte()});
        return;
      }
    }
  }

  void same_measure() {
    if (measure_open) {
      if (room() < 1) return;
      measure_end();  // the reference closes the measure before it
    }
    int own = static_cast<int>(measures.size());
    std::vector<int> choices;
    for (int m = 0; m < own; ++m) {
      if (measures[m].copyable && measures[m].length <= room()) choices.push_back(m);
    }
    if (choices.empty()) return;
    int m = choices[rng.range(0, static_cast<int>(choices.size()) - 1)];
    // The offset field is never read: any multiple of 4 will do.
    put_reference(m, static_cast<uint8_t>(((m >> 8) & 3) | (rng.byte() & 0xFC)), rng.byte());
  }

  void put_reference(int m, uint8_t b2, uint8_t b3) {
    events.push_back({0xFC, static_cast<uint8_t>(m & 0xFF), b2, b3});
    Measure copy = measures[m];
    count(copy.length);
    measures.push_back(copy);
    current = Measure{};
    measure_open = false;
  }

  void repeat_end() {
    Frame f = frames.back();
    int wanted = rng.range(0, 4);
    int fits = f.length == 0 ? wanted : 1 + room() / f.length;
    int c = std::min(wanted, fits);
    put({0xF8, static_cast<uint8_t>(c), rng.byte(), rng.byte()});
    frames.pop_back();
    if (c > 1) count(f.length * (c - 1));
  }

  void build() {
    while (room() > 2 * MAX_DEPTH + 4) {  // room for the closing brackets
      if (measures.size() < MAX_MEASURE_COUNT && measure_open && current.length >= measure_target) {
        measure_end();
        continue;
      }
      int r = rng.range(0, 99);
      if (opt.repeats && r < 3 && frames.size() < MAX_DEPTH) {
        put({0xF9, rng.byte(), rng.byte(), rng.byte()});
        frames.push_back({});
      } else if (opt.repeats && r < 7 && !frames.empty()) {
        repeat_end();
      } else if (opt.same_measure && r < 11 && measures.size() < MAX_MEASURE_COUNT) {
        same_measure();
      } else if (r < 11 + opt.chord_percent) {
        chord();
      } else if (r < 11 + opt.chord_percent + opt.command_percent) {
        command();
      } else {
        int s = step();
        put(note(s, gate_for(s)));
      }
    }
    while (!frames.empty()) repeat_end();
    if (measure_open && rng.percent(70)) measure_end();
    events.push_back({0xFE, rng.byte(), rng.byte(), rng.byte()});
  }
};

// The scaled, played-out events of a track as the conversion rounds them at
// the three kinds of new timebase: 480 (the largest multiple), 120 and 60.
struct Variant {
  int mul;
  Rounding rounding;
  int timebase;
};
constexpr Variant VARIANTS[] = {{10, Rounding::none, 480}, {5, Rounding::halve, 120}, {5, Rounding::quarter, 60}};

// Shortens gates until, in every variant, no key is struck while it sounds
// and no step-0 chord note (gate g) waits on a note of gate g or more that
// is longer than 192 ticks in steps; true when nothing had to change.
bool steer_once(std::vector<Event>& events) {
  std::vector<int> new_gate(events.size(), -1);
  auto lower = [&](int source, int gate) {
    if (source < 0) return;
    int g = std::max(0, gate);
    int& slot = new_gate[static_cast<size_t>(source)];
    slot = slot < 0 ? g : std::min(slot, g);
  };
  for (const Variant& v : VARIANTS) {
    std::vector<TimedEvent> played = expand_structure(timed_events(events));
    scale_times(played, v.mul, v.rounding);
    for (const Restrike& r : play(played).restrikes) {
      int raw_overlap = static_cast<int>((r.overlap * 48 + v.timebase - 1) / v.timebase);
      lower(r.earlier_source, events[static_cast<size_t>(r.earlier_source)][2] - raw_overlap - 1);
    }
    std::vector<const TimedEvent*> waiting;
    for (const TimedEvent& e : played) {
      uint8_t code = e.ev[0];
      bool timed = code < 0xF5 || code == 0xFA || code == 0xFB;
      if (!timed) continue;
      if (e.step == 0) {
        if (code < 0x80 && e.gate > 0) waiting.push_back(&e);
        continue;
      }
      if (code < 0x80 && e.step > 192) {
        for (const TimedEvent* w : waiting) {
          if (w->gate <= e.gate) lower(e.source, events[static_cast<size_t>(w->source)][2] - 3);
        }
      }
      waiting.clear();
    }
  }
  bool unchanged = true;
  for (size_t i = 0; i < events.size(); ++i) {
    if (new_gate[i] >= 0 && new_gate[i] < events[i][2]) {
      events[i][2] = static_cast<uint8_t>(new_gate[i]);
      unchanged = false;
    }
  }
  return unchanged;
}

Bytes track_bytes(Rng& rng, const std::vector<Event>& events) {
  Bytes t(44);
  for (uint8_t& b : t) b = rng.byte();  // length field and ST+ included: never trusted
  Bytes e = events_bytes(events);
  t.insert(t.end(), e.begin(), e.end());
  return t;
}

}  // namespace

Bytes generate_song(const SongGenOptions& options) {
  Rng rng(options.seed);
  int tracks = options.tracks == 36 ? 36 : 18;
  int busy = options.busy_tracks < 0 ? tracks : std::min(options.busy_tracks, tracks);
  std::vector<Bytes> all;
  for (int t = 0; t < tracks; ++t) {
    std::vector<Event> events;
    if (t < busy) {
      // Room is kept for the closing measure end and the end of the track.
      int budget = std::min(options.events_per_track, options.max_expanded_events) - 2;
      TrackBuilder b(options, rng, std::max(budget, MIN_BUDGET));
      b.build();
      events = std::move(b.events);
      if (options.steer) {
        while (!steer_once(events)) {
        }
      }
    } else {
      events = {{0xFE, 0, 0, 0}};
    }
    all.push_back(track_bytes(rng, events));
  }
  return song(all, tracks == 36 ? 0x24 : 0x12);
}

}  // namespace zt
