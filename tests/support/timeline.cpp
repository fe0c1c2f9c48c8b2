#include "support/timeline.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace zt {

namespace {

constexpr uint8_t END_CODE = 0xFE;
constexpr uint8_t MEASURE_END = 0xFD;
constexpr uint8_t SAME_MEASURE = 0xFC;
constexpr uint8_t REPEAT_START = 0xF9;
constexpr uint8_t REPEAT_END = 0xF8;

bool is_note(uint8_t code) { return code < 0x80; }

// Codes that carry data in byte 1 and take no time.
bool takes_no_time(uint8_t code) {
  switch (code) {
    case 0xF5: case 0xF6: case 0xF7: case REPEAT_END: case REPEAT_START:
    case SAME_MEASURE: case MEASURE_END: case END_CODE:
      return true;
    default:
      return false;
  }
}

TimedEvent implied_measure_end() {
  TimedEvent e;
  e.ev = {MEASURE_END, 0, 0, 0};
  return e;
}

// Same-measure references: a reference is a measure of its own (a measure
// still open before it is closed first) whose events are those of the measure
// it names; a number past the current measure names the first one, the
// current measure's own number an empty measure.
std::vector<TimedEvent> play_out_references(const std::vector<TimedEvent>& events) {
  std::vector<std::vector<TimedEvent>> measures;  // content of every closed measure, with its measure end
  std::vector<TimedEvent> current;
  bool open = false;
  std::vector<TimedEvent> out;
  auto close = [&](const TimedEvent& end) {
    current.push_back(end);
    out.push_back(end);
    measures.push_back(current);
    current.clear();
    open = false;
  };
  for (const TimedEvent& e : events) {
    uint8_t code = e.ev[0];
    if (code == MEASURE_END) {
      close(e);
    } else if (code == SAME_MEASURE) {
      if (open) close(implied_measure_end());
      size_t index = measures.size();
      size_t m = e.ev[1] + (e.ev[2] & 3) * 256u;
      if (m > index) m = 0;
      std::vector<TimedEvent> copy =
          m == index ? std::vector<TimedEvent>{implied_measure_end()} : measures[m];
      out.insert(out.end(), copy.begin(), copy.end());
      measures.push_back(copy);
    } else {
      open = true;
      current.push_back(e);
      out.push_back(e);
      if (code == END_CODE) break;
    }
  }
  return out;
}

// Repeat blocks, innermost first; unmatched brackets play nothing.
std::vector<TimedEvent> play_out_repeats(const std::vector<TimedEvent>& events) {
  std::vector<TimedEvent> out;
  std::vector<size_t> starts;
  for (const TimedEvent& e : events) {
    uint8_t code = e.ev[0];
    if (code == REPEAT_START) {
      starts.push_back(out.size());
    } else if (code == REPEAT_END) {
      if (starts.empty()) continue;
      size_t start = starts.back();
      starts.pop_back();
      std::vector<TimedEvent> block(out.begin() + static_cast<long>(start), out.end());
      for (int n = 1; n < e.ev[1]; ++n) out.insert(out.end(), block.begin(), block.end());
    } else {
      out.push_back(e);
      if (code == END_CODE) break;
    }
  }
  return out;
}

// One value divided by 2 or 4 with a remainder correction; `phase` carries
// the alternation from one value to the next.
struct Divider {
  int divisor;
  std::array<int, 4> first;   // added to the quotient, by remainder, phase 0
  std::array<int, 4> second;  // the same, phase 1
  std::array<bool, 4> flips;  // remainders that turn the phase over
  int apply(int v, bool& phase) const {
    int q = v / divisor, r = v % divisor;
    int result = q + (phase ? second[r] : first[r]);
    if (flips[r]) phase = !phase;
    return result;
  }
};

// Halving: an odd value is rounded up by 1.5 and the next one down by 1.5, so
// two of them keep their sum. Quartering: a remainder of 2 alternates the
// same way; a remainder of 3 always rounds up, a remainder of 1 down.
constexpr Divider HALVE{2, {0, 2, 0, 0}, {0, -1, 0, 0}, {false, true, false, false}};
constexpr Divider QUARTER_STEP{4, {0, 0, 2, 2}, {0, 0, -1, 2}, {false, false, true, false}};
constexpr Divider QUARTER_GATE{4, {0, 0, 1, 1}, {0, 0, -1, 1}, {false, false, true, false}};

}  // namespace

std::vector<TimedEvent> timed_events(const std::vector<Event>& stored) {
  std::vector<TimedEvent> events;
  for (size_t i = 0; i < stored.size(); ++i) {
    TimedEvent e;
    e.ev = stored[i];
    e.step = stored[i][1];
    e.gate = stored[i][2];
    e.source = static_cast<int>(i);
    events.push_back(e);
    if (stored[i][0] == END_CODE) break;
  }
  return events;
}

std::vector<TimedEvent> expand_structure(const std::vector<TimedEvent>& events) {
  return play_out_repeats(play_out_references(events));
}

void scale_times(std::vector<TimedEvent>& events, int mul, Rounding rounding) {
  bool step_phase = false, gate_phase = false;
  const Divider* step_div = rounding == Rounding::halve ? &HALVE : rounding == Rounding::quarter ? &QUARTER_STEP : nullptr;
  const Divider* gate_div = rounding == Rounding::halve ? &HALVE : rounding == Rounding::quarter ? &QUARTER_GATE : nullptr;
  for (TimedEvent& e : events) {
    uint8_t code = e.ev[0];
    if (!takes_no_time(code)) {
      e.step *= mul;
      if (step_div) e.step = step_div->apply(e.step, step_phase);
    }
    if (is_note(code)) {
      e.gate *= mul;
      if (gate_div) e.gate = gate_div->apply(e.gate, gate_phase);
    }
  }
}

Timeline play(const std::vector<TimedEvent>& events) {
  Timeline tl;
  std::array<int, 128> sounding;  // index into tl.sounds of each key's latest sound
  sounding.fill(-1);
  int64_t t = 0;
  for (const TimedEvent& e : events) {
    uint8_t code = e.ev[0];
    if (code == END_CODE) break;
    if (takes_no_time(code)) continue;
    if (is_note(code)) {
      if (e.gate > 0) {
        int& idx = sounding[code];
        if (idx >= 0 && tl.sounds[idx].end > t) {
          tl.restrikes.push_back({tl.sounds[idx].source, e.source, tl.sounds[idx].end - t});
          tl.sounds[idx].end = t + e.gate;
        } else {
          idx = static_cast<int>(tl.sounds.size());
          tl.sounds.push_back({t, t + e.gate, code, e.ev[3], e.source});
        }
      }
    } else {
      tl.cues.push_back({t, code, e.ev[2], e.ev[3]});
    }
    t += e.step;
  }
  std::stable_sort(tl.sounds.begin(), tl.sounds.end(), [](const Sound& a, const Sound& b) {
    return std::tie(a.start, a.key) < std::tie(b.start, b.key);
  });
  return tl;
}

std::vector<Event> track_events(const Bytes& track) {
  std::vector<Event> events;
  for (size_t pos = 44; pos + 4 <= track.size(); pos += 4) {
    events.push_back({track[pos], track[pos + 1], track[pos + 2], track[pos + 3]});
  }
  return events;
}

Timeline track_timeline(const Bytes& track, int mul, Rounding rounding, bool round_in_stored_order) {
  std::vector<TimedEvent> events = timed_events(track_events(track));
  if (round_in_stored_order) {
    scale_times(events, mul, rounding);
    return play(expand_structure(events));
  }
  events = expand_structure(events);
  scale_times(events, mul, rounding);
  return play(events);
}

}  // namespace zt
