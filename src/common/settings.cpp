/*
 * Holds the settings as globals and works out the new timebase from them on each call, so a
 * changed setting takes effect at once.
 */
#include "common/settings.h"

namespace zanto {

int16_t tb_mul = 2;
int16_t tb_div_code = DIV_NONE;
int16_t no_expand = 0;
int16_t source_ticks = 48;
int16_t is_r36 = 0;
int16_t declared_tracks = 18;
int16_t track_total = 0;
int16_t tracks_begun = 0;

Timebase timebase() {
  // Multiplied before dividing: 48 x 5 is 240, and quartered gives 60.
  int16_t ticks = static_cast<int16_t>(source_ticks * tb_mul);
  if (tb_div_code == DIV_HALVE) ticks = static_cast<int16_t>(ticks / 2);
  else if (tb_div_code == DIV_QUARTER) ticks = static_cast<int16_t>(ticks / 4);
  return {tb_mul, tb_div_code, ticks};
}

int16_t new_timebase() { return timebase().ticks; }

// Repeats the starting values above; change both together.
void reset_settings() {
  tb_mul = 2;
  tb_div_code = DIV_NONE;
  no_expand = 0;
  source_ticks = 48;
  is_r36 = 0;
  declared_tracks = 18;
  track_total = 0;
  tracks_begun = 0;
}

}  // namespace zanto
