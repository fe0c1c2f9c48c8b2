#include "support/rounding.h"

#include <array>

#include "song/song_format.h"

namespace zt {

namespace {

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

void scale_times(std::vector<TimedEvent>& events, int mul, Rounding rounding) {
  bool step_phase = false, gate_phase = false;
  const Divider* step_div = rounding == Rounding::halve ? &HALVE : rounding == Rounding::quarter ? &QUARTER_STEP : nullptr;
  const Divider* gate_div = rounding == Rounding::halve ? &HALVE : rounding == Rounding::quarter ? &QUARTER_GATE : nullptr;
  for (TimedEvent& e : events) {
    uint8_t code = e.ev[0];
    if (!zanto::takes_no_time(code)) {
      e.step *= mul;
      if (step_div) e.step = step_div->apply(e.step, step_phase);
    }
    if (zanto::is_note(code)) {
      e.gate *= mul;
      if (gate_div) e.gate = gate_div->apply(e.gate, gate_phase);
    }
  }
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
