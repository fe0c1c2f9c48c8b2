#include "common/job.h"

namespace zanto {

Timebase make_timebase(int16_t mul, int16_t div_code) {
  int16_t ticks = static_cast<int16_t>(48 * mul);
  if (div_code == DIV_HALVE) ticks = static_cast<int16_t>(ticks / 2);
  else if (div_code == DIV_QUARTER) ticks = static_cast<int16_t>(ticks / 4);
  return {mul, div_code, ticks};
}

bool timebase_of_ticks(int ticks, Timebase& tb) {
  // 60 and 120 come from 240 by division.
  static constexpr struct {
    int ticks;
    int16_t mul;
    int16_t div_code;
  } rows[] = {{60, 5, DIV_QUARTER}, {96, 2, DIV_NONE},   {120, 5, DIV_HALVE}, {144, 3, DIV_NONE},
              {192, 4, DIV_NONE},   {240, 5, DIV_NONE},  {288, 6, DIV_NONE},  {336, 7, DIV_NONE},
              {384, 8, DIV_NONE},   {432, 9, DIV_NONE},  {480, 10, DIV_NONE}};
  for (const auto& row : rows) {
    if (row.ticks == ticks) {
      tb = make_timebase(row.mul, row.div_code);
      return true;
    }
  }
  return false;
}

}  // namespace zanto
