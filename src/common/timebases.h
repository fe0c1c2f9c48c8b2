// The timebases a song can be read at and converted to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zanto {

// The timebases the options convert to, in ticks per quarter note.
inline constexpr int16_t TARGET_TIMEBASES[] = {60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480};

// What the multiplied times are divided by, as Timebase::div_code holds it.
inline constexpr int16_t DIV_NONE = 1;
inline constexpr int16_t DIV_HALVE = 2;    // 120 ticks: 240 halved
inline constexpr int16_t DIV_QUARTER = 3;  // 60 ticks: 240 quartered

// Every time is multiplied by `mul`, then divided as `div_code` says; `ticks`
// is the new timebase, 48 x mul so divided.
struct Timebase {
  int16_t mul = 2;
  int16_t div_code = DIV_NONE;
  int16_t ticks = 96;
};
Timebase make_timebase(int16_t mul, int16_t div_code);
// The timebase of `ticks`, one of 60, 96, 120, 144, 192, 240, 288, 336, 384,
// 432 and 480; false for any other.
bool timebase_of_ticks(int ticks, Timebase& tb);

// The timebase a song header declares (byte 448 + 256 x byte 487): a value
// from 24 to 960 as it stands; anything else is no timebase and reads as 48.
int declared_timebase(uint8_t low, uint8_t high);
// The same of a song's bytes; 48 where they end before byte 487.
int song_timebase(const uint8_t* song, size_t size);

// No timebase above this is read or converted to (a song header holds 960 at
// most, and ten times it is the largest ratio).
inline constexpr int MAX_TIMEBASE = 9600;

// How times at `from` become times at `to`: multiplied by `mul`, then divided
// as `div_code` says (the ratios the conversion does: x2 to x10, x5/2, x5/4).
// False when to/from is no such ratio or either is not in 1..MAX_TIMEBASE.
bool timebase_ratio(int from, int to, int16_t& mul, int16_t& div_code);

// The timebases of TARGET_TIMEBASES that a song at `from` can go to, ascending.
std::vector<int> reachable_timebases(int from);

// The largest timebase a song at `from` fits at, where `asked` did not:
// `fits(t)` converts to t and answers whether the song came out whole. Tries
// the other timebases it can go to from the largest down, at most ten; 0 when
// none fits.
template <typename Fits>
int largest_fitting_timebase(int from, int asked, Fits fits) {
  const std::vector<int> reachable = reachable_timebases(from);
  for (auto t = reachable.rbegin(); t != reachable.rend(); ++t) {
    if (*t != asked && fits(*t)) return *t;
  }
  return 0;
}

}  // namespace zanto
