// The eleven timebases of the command line, as its manual gives them: the
// option, the ticks per quarter note, the factor every time is multiplied by
// and what the products are divided by afterwards.
#pragma once

namespace zt {

struct TimebaseOption {
  int ticks;
  const char* option;
  int mul;
  int divisor;  // 1, or 2 (120) and 4 (60): both from 240
};

inline constexpr TimebaseOption TIMEBASES[] = {
    {60, "-t60", 5, 4},   {96, "-t96", 2, 1},   {120, "-t120", 5, 2}, {144, "-t144", 3, 1},
    {192, "-t192", 4, 1}, {240, "-t240", 5, 1}, {288, "-t288", 6, 1}, {336, "-t336", 7, 1},
    {384, "-t384", 8, 1}, {432, "-t432", 9, 1}, {480, "-t480", 10, 1},
};

// The row of `ticks`; the default, 96, for a timebase not in the table.
inline const TimebaseOption& timebase_of(int ticks) {
  for (const TimebaseOption& tb : TIMEBASES) {
    if (tb.ticks == ticks) return tb;
  }
  return TIMEBASES[1];
}

}  // namespace zt
