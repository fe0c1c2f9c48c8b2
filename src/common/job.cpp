#include "common/job.h"

#include "common/timebases.h"

namespace zanto {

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

}  // namespace zanto
