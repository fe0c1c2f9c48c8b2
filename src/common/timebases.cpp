#include "common/timebases.h"

namespace zanto {

int declared_timebase(uint8_t low, uint8_t high) {
  const int ticks = low + 256 * high;
  return ticks >= 24 && ticks <= 960 ? ticks : 48;
}

// Testing the higher offset covers both bytes.
int song_timebase(const uint8_t* song, size_t size) {
  // Bytes 448 and 487 of the song header.
  return song && size > 487 ? declared_timebase(song[448], song[487]) : 48;
}

bool timebase_ratio(int from, int to, int16_t& mul, int16_t& div_code) {
  // Any int may come here (the library passes its caller's): a value out of
  // the range where a ratio of at most 10 can hold is refused before the
  // products below are formed.
  if (from <= 0 || to <= 0 || from > MAX_TIMEBASE || to > MAX_TIMEBASE) return false;
  if (to % from == 0 && to / from >= 2 && to / from <= 10) {
    mul = static_cast<int16_t>(to / from);
    div_code = DIV_NONE;
    return true;
  }
  if (2 * to == 5 * from) {
    mul = 5;
    div_code = DIV_HALVE;
    return true;
  }
  if (4 * to == 5 * from) {
    mul = 5;
    div_code = DIV_QUARTER;
    return true;
  }
  return false;
}

Timebase make_timebase(int16_t mul, int16_t div_code) {
  int16_t ticks = static_cast<int16_t>(48 * mul);
  if (div_code == DIV_HALVE) ticks = static_cast<int16_t>(ticks / 2);
  else if (div_code == DIV_QUARTER) ticks = static_cast<int16_t>(ticks / 4);
  return {mul, div_code, ticks};
}

bool timebase_of_ticks(int ticks, Timebase& tb) {
  // The options are exactly the timebases a song at 48 converts to.
  int16_t mul = 0, div_code = 0;
  if (!timebase_ratio(48, ticks, mul, div_code)) return false;
  tb = make_timebase(mul, div_code);
  return true;
}

std::vector<int> reachable_timebases(int from) {
  std::vector<int> reachable;
  int16_t mul = 0, div_code = 0;
  for (int16_t to : TARGET_TIMEBASES) {
    if (timebase_ratio(from, to, mul, div_code)) reachable.push_back(to);
  }
  return reachable;
}

}  // namespace zanto
