// Pass 4 against a reference kept here: the loading, emission and held-note
// continuation written the plain way, every scan from pending_from (which
// moves only to an unfinished index) and every look-ahead to the last index
// of the workspace. The program keeps the held notes by the tick they are
// due at and sums the steps of the track once for its look-ahead; its output
// must not differ by a byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/songs.h"
#include "support/timebases.h"

namespace {

using zt::Bytes;
using zt::Event;

// Scans run up to this bound, past the end of track. Slots beyond it add nothing there: they are
// still zero, or an earlier track left them with state 1.
constexpr int SLOTS = 16383;

using Timebase = zt::TimebaseOption;

// The workspace of the reference; kept from track to track, like the program's.
struct Ref {
  std::vector<Event> ev = std::vector<Event>(SLOTS, Event{0, 0, 0, 0});
  // step and gate hold what is left to write, while ev keeps the event as loaded. since counts
  // ticks from the start of the piece a note was last written before.
  std::vector<int> step = std::vector<int>(SLOTS, 0), gate = step, since = step;
  // defer is 1 for a note put off because its step is 0; defer_out is 1 once such a note is
  // written and counts as held. state is 0 pending, 1 finished, 2 end of track.
  std::vector<int> defer = step, defer_out = step, state = step;
  int pending_from = 0;
  std::vector<Event> out;
  std::array<uint32_t, 1000> slot{};
  uint32_t track_bytes = 0;
};

bool exempt(uint8_t c) {
  return c == 0xFE || c == 0xFD || c == 0xF9 || c == 0xF8 || c == 0xFC || c == 0xF5 || c == 0xF7 || c == 0xF6;
}

// Odd values are rounded up and down in turn, so that two in a row keep their exact sum: 5 and 5
// give 4 and 1.
int halve(int v, int& phase) {
  if (v % 2 == 0) return v / 2;
  phase ^= 1;
  return phase ? (v - 1) / 2 + 2 : (v - 1) / 2 - 1;
}

// A remainder of 2 alternates between q + plus and q - 1, and a remainder of 3 takes q + plus
// without touching the phase. With plus 2, 6 and 6 give 3 and 0.
int quarter(int v, int& phase, int plus) {
  int q = v >> 2;
  if (v % 4 == 2) {
    phase ^= 1;
    return phase ? q + plus : q - 1;
  }
  return v % 4 == 3 ? q + plus : q;
}

void load(Ref& r, const std::vector<Event>& events, const Timebase& tb) {
  // The phases run through the whole track in event order, and only the values rounded here move
  // them; an exempt code must leave the step phase alone or later steps would differ.
  int step_phase = 0, gate_phase = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    r.ev[i] = e;
    int s = e[1] * tb.mul, g = e[2] * tb.mul;
    if (tb.divisor == 2) {
      if (!exempt(e[0])) s = halve(s, step_phase);
      if (e[0] < 0x80) g = halve(g, gate_phase);
    } else if (tb.divisor == 4) {
      if (!exempt(e[0])) s = quarter(s, step_phase, 2);
      if (e[0] < 0x80) g = quarter(g, gate_phase, 1);
    }
    r.step[i] = s;
    r.gate[i] = g;
    r.defer[i] = r.since[i] = r.defer_out[i] = 0;
    r.state[i] = e[0] == 0xFE ? 2 : 0;
  }
  r.pending_from = 0;
  r.out.clear();
  r.track_bytes = 84;
}

void put(Ref& r, Event e) {
  r.out.push_back(e);
  r.track_bytes += 4;
}

// The sum stays below 255, so a gate of sum + 1 fits a byte. A long step may count in part: after
// 60, a step of 200 adds its piece of 192 (252), and the remaining 8 would pass the limit.
int look_ahead(const Ref& r, int start) {
  int sum = 0;
  for (int j = start; j < SLOTS; ++j) {
    if (exempt(r.ev[j][0]) || r.state[j] == 1) continue;
    int s = r.step[j];
    while (s > 192) {
      if (sum + 192 >= 255) return sum;
      sum += 192;
      s -= 192;
    }
    if (sum + s >= 255) return sum;
    sum += s;
  }
  return sum;
}

// The gate written is one more than the ticks taken off, so the note still sounds when it is
// written again: 300 left with a look-ahead of 254 writes 255 and leaves 46.
int held_gate(Ref& r, int i, int cur) {
  if (r.gate[i] > 255) {
    int s = look_ahead(r, cur);
    r.gate[i] -= s;
    return s + 1;
  }
  r.state[i] = 1;
  return r.gate[i];
}

void again(Ref& r, int i, int gate) { put(r, {r.ev[i][0], 0, static_cast<uint8_t>(gate), r.ev[i][3]}); }

void continue_held(Ref& r, int cur) {
  // The length of the piece about to be written. Callers must come here before they take that
  // piece off step[cur].
  int p = r.step[cur] <= 192 ? r.step[cur] : 192;
  bool first = true;
  for (int i = r.pending_from; i < cur; ++i) {
    if (r.state[i] == 1) continue;
    // Everything below the first unfinished index is finished for good, so later scans, the one at
    // the end of track included, may start here.
    if (first) r.pending_from = i;
    first = false;
    if (r.defer[i] != 1 || r.defer_out[i] == 1) {
      r.since[i] += p;
      if (r.since[i] < 255) continue;
      again(r, i, held_gate(r, i, cur));
      // Restarts at p, not 0, because the note is written ahead of this piece and the piece
      // already counts towards the next 255.
      r.since[i] = p;
    } else if (r.ev[cur][0] >= 0x80 || r.gate[i] > r.gate[cur]) {
      again(r, i, held_gate(r, i, cur));
      r.since[i] = p;
      r.defer_out[i] = 1;
    } else if (r.step[cur] > 192) {
      // defer_out stays 0 here, so the note comes back to this chain of cases at the next piece. A
      // gate of 250 beside a step and gate of 480 is written as 193, then as 59.
      if (r.gate[i] > 192) {
        again(r, i, 193);
        r.gate[i] -= 192;
      } else {
        again(r, i, r.gate[i] + 1);
        r.state[i] = 1;
      }
    } else if (r.step[cur] >= r.gate[cur]) {
      // The gate fits one byte: it is no longer than the current gate, which is within a step of
      // at most 192.
      again(r, i, r.gate[i]);
      r.state[i] = 1;
    } else {
      again(r, i, held_gate(r, i, cur));
      r.since[i] = p;
      r.defer_out[i] = 1;
    }
  }
}

// Written at once, behind the event they belong to. The main loop still meets these entries later,
// and its 0xF7 branch writes nothing, so they come out once.
void continuations(Ref& r, int i) {
  for (int j = i + 1; j < SLOTS && r.ev[j][0] == 0xF7; ++j) {
    put(r, r.ev[j]);
    r.state[j] = 1;
  }
}

uint8_t piece(Ref& r, int i) {
  if (r.step[i] > 192) {
    r.step[i] -= 192;
    return 192;
  }
  r.state[i] = 1;
  return static_cast<uint8_t>(r.step[i]);
}

void emit(Ref& r) {
  int measure = 0;
  // slot[m] is the byte offset at which measure m starts; the + 4 below counts the closing event,
  // which is put only afterwards.
  r.slot[0] = r.track_bytes;
  for (int i = 0; i < SLOTS; ++i) {
    Event e = r.ev[i];
    uint8_t c = e[0];
    if (c == 0xFD || c == 0xF5 || c == 0xF9 || c == 0xF8 || c == 0xFC) {
      if (c == 0xFD) r.slot[static_cast<size_t>(++measure)] = r.track_bytes + 4;
      if (c == 0xFC) {
        int m = e[1] + (e[2] & 3) * 256;
        // A measure number beyond those seen so far falls back to measure 0.
        if (m > measure) m = 0;
        uint32_t at = r.slot[static_cast<size_t>(m)];
        // Offsets start at 84 and grow by 4, so their low two bits are free for the bits kept from
        // e[2]. Offset 340 (0x154) gives 0x54 with those bits, and 1 in e[3].
        e[2] = static_cast<uint8_t>((e[2] & 3) | (at & 0xFC));
        e[3] = static_cast<uint8_t>(at >> 8);
        // The repeating measure takes the offset of the one it repeats, so a later reference to it
        // leads straight to the original.
        r.slot[static_cast<size_t>(measure)] = at;
        r.slot[static_cast<size_t>(++measure)] = r.track_bytes + 4;
      }
      put(r, e);
      r.state[i] = 1;
    } else if (c == 0xF6) {
      put(r, e);
      r.state[i] = 1;
      continuations(r, i);
    } else if (c == 0xF7) {
      r.state[i] = 1;  // a stray continuation is dropped and never sounds
    } else if (c == 0xFE) {
      int longest = 0;
      for (int j = r.pending_from; j < i; ++j) {
        if (r.state[j] != 1 && r.gate[j] > longest) longest = r.gate[j];
      }
      // Each round writes one stretch of every unfinished note. Only the last carries the step, so
      // they start together: gates 300 and 100 give 193 and 100, then 108 alone.
      for (;;) {
        int last = -1;
        for (int j = r.pending_from; j < i; ++j) {
          if (r.state[j] != 1) last = j;
        }
        for (int j = r.pending_from; j < i; ++j) {
          if (r.state[j] == 1) continue;
          Event n = r.ev[j];
          n[1] = j == last ? 192 : 0;
          if (r.gate[j] > 192) {
            n[2] = 193;
            r.gate[j] -= 192;
          } else {
            n[2] = static_cast<uint8_t>(r.gate[j]);
            r.state[j] = 1;
          }
          put(r, n);
        }
        if (longest <= 192) break;
        longest -= 192;
      }
      put(r, e);
      r.state[i] = 1;
      return;
    } else if (c >= 0x80) {
      if (r.step[i] != 0) continue_held(r, i);
      e[1] = piece(r, i);
      put(r, e);
      if (c == 0x98) continuations(r, i);
      while (r.state[i] != 1) {
        continue_held(r, i);
        // The rest of a long step goes out as events of code 0 with no gate: a step of 400 gives
        // the command 192, then 192 and 16.
        put(r, {0, piece(r, i), 0, 0});
      }
    } else if (r.step[i] >= r.gate[i]) {
      if (r.step[i] != 0) continue_held(r, i);
      while (r.step[i] > 192) {
        Event n = e;
        n[1] = 192;
        if (r.gate[i] > 192) {
          n[2] = 193;
          r.gate[i] -= 192;
        } else {
          n[2] = static_cast<uint8_t>(r.gate[i]);
          // Later pieces are silent once the gate is used up. Step 500 with gate 200 is written as
          // 192/193, 192/8 and 116/0.
          r.gate[i] = 0;
        }
        put(r, n);
        r.step[i] -= 192;
        continue_held(r, i);
      }
      put(r, {c, static_cast<uint8_t>(r.step[i]), static_cast<uint8_t>(r.gate[i]), e[3]});
      r.state[i] = 1;
    } else {
      if (r.step[i] != 0) continue_held(r, i);
      while (r.step[i] > 192) {
        put(r, {c, 192, 193, e[3]});
        r.step[i] -= 192;
        r.gate[i] -= 192;
        continue_held(r, i);
      }
      // The loop above leaves at least 1, so this is a note that came with step 0. It stays
      // unfinished and unwritten until continue_held or the end of track writes it.
      if (r.step[i] == 0) {
        r.defer[i] = 1;
        continue;
      }
      Event n = e;
      n[1] = static_cast<uint8_t>(r.step[i]);
      if (r.gate[i] > 255) {
        // The note's own remaining step is part of this sum, so it must be taken before step[i] is
        // cleared. Step 60 and gate 400, followed by steps 100 and 96, writes 161 and leaves 240.
        int s = look_ahead(r, i);
        n[2] = static_cast<uint8_t>(s + 1);
        r.gate[i] -= s;
      } else {
        n[2] = static_cast<uint8_t>(r.gate[i]);
        r.state[i] = 1;
      }
      put(r, n);
      r.since[i] = r.step[i];
      r.step[i] = 0;
    }
  }
}

// A random track of every kind of event: short and long notes, chords of
// step-0 notes with long gates, commands, exclusives and comments with their
// continuations, stray continuations, controls, and same-measure events
// right after a measure end (so that the song reaches pass 4 as written).
std::vector<Event> random_track(std::mt19937& rng, int length) {
  auto pick = [&](std::initializer_list<int> values) {
    return static_cast<uint8_t>(values.begin()[rng() % values.size()]);
  };
  std::vector<Event> t;
  int measures = 0;
  bool measure_start = true;
  while (static_cast<int>(t.size()) < length) {
    uint8_t velocity = static_cast<uint8_t>(rng() % 128);
    uint8_t note = static_cast<uint8_t>(rng() % 128);
    unsigned kind = rng() % 100;
    bool was_start = measure_start;
    measure_start = false;
    if (kind < 40) {
      t.push_back({note, pick({0, 1, 2, 12, 19, 20, 24, 48, 96, 97, 120, 200, 255}),
                   pick({0, 1, 12, 24, 40, 96, 127, 128, 150, 200, 255}), velocity});
    } else if (kind < 50) {
      for (unsigned k = rng() % 4; k > 0; --k) t.push_back({note, 0, pick({12, 50, 100, 200, 255}), velocity});
      t.push_back({note, pick({1, 6, 24, 60}), pick({6, 24, 200}), velocity});
    } else if (kind < 60) {
      // Codes 0x80 to 0xF4, below the exempt ones and the end of track.
      t.push_back({static_cast<uint8_t>(0x80 + rng() % 0x75), pick({0, 3, 96, 97, 150, 255}),
                   static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
    } else if (kind < 66) {
      t.push_back({pick({0x98, 0xF6}), pick({0, 30, 150}), 0x41, 0x42});
      for (unsigned k = rng() % 3; k > 0; --k) t.push_back({0xF7, 9, 0x43, 0x44});
    } else if (kind < 68) {
      t.push_back({0xF7, 7, 1, 2});
    } else if (kind < 74) {
      t.push_back({pick({0xF5, 0xF9, 0xF8}), pick({2, 200}), 3, 4});
    } else if (kind < 88) {
      t.push_back({0xFD, pick({0, 99}), 0, 0});
      ++measures;
      measure_start = true;
    } else if (was_start) {
      // Reaches two past the current measure, to exercise the fallback to measure 0 as well. The
      // 0xA8 mixed in below leaves the two index bits alone.
      int m = static_cast<int>(rng() % static_cast<unsigned>(measures + 3));
      t.push_back({0xFC, static_cast<uint8_t>(m & 0xFF), static_cast<uint8_t>((m >> 8) | (rng() % 2 ? 0xA8 : 0)), 0x11});
      ++measures;
      measure_start = true;
    } else {
      // Nothing was added, so the loop draws again.
      measure_start = was_start;
    }
  }
  t.push_back(zt::END);
  return t;
}

TEST(Pass4Reference, GeneratedSongsConvertByteForByteAsTheReference) {
  int seed = 0;
  for (const Timebase& tb : zt::TIMEBASES) {
    for (int round = 0; round < 3; ++round) {
      std::mt19937 rng(static_cast<unsigned>(++seed));
      std::vector<std::vector<Event>> tracks;
      std::vector<Bytes> track_bytes;
      for (int t = 0; t < 18; ++t) {
        // Every fifth track holds just its end of track.
        int length = t % 5 == 4 ? 0 : static_cast<int>(rng() % 300);
        tracks.push_back(random_track(rng, length));
        track_bytes.push_back(zt::track(tracks.back(), 5));
      }
      zt::TempDir dir;
      zt::write_file(dir / "in.RCP", zt::song(track_bytes));
      zt::RunResult run = zt::run_in_process({"-rn", tb.option, dir / "in.RCP", dir / "out"}, dir.path);
      ASSERT_EQ(run.status, 0) << tb.option << " seed " << seed << run.err;
      std::vector<Bytes> converted = zt::split_tracks(zt::read_file(dir / "out.RCP"));
      ASSERT_EQ(converted.size(), tracks.size());
      // One Ref serves all tracks of a song, so what a track leaves behind is there for the next.
      Ref ref;
      for (size_t t = 0; t < tracks.size(); ++t) {
        load(ref, tracks[t], tb);
        emit(ref);
        EXPECT_EQ(zt::converted_events(converted[t]), ref.out) << tb.option << " seed " << seed << " track " << t + 1;
        EXPECT_EQ(converted[t][0] + converted[t][1] * 256u, ref.track_bytes & 0xFFFF) << tb.option << " track " << t + 1;
      }
    }
  }
}

}  // namespace
