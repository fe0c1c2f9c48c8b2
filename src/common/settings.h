// Program-wide settings and counters: set once, read everywhere.
#pragma once

#include <cstdint>

namespace zanto {

// What the multiplied times are divided by, as tb_div_code holds it.
inline constexpr int16_t DIV_NONE = 1;
inline constexpr int16_t DIV_HALVE = 2;    // 120 ticks: 240 halved
inline constexpr int16_t DIV_QUARTER = 3;  // 60 ticks: 240 quartered

// Conversion settings, written only by parse_option.
extern int16_t tb_mul;       // multiplier of step and gate times (start 2)
extern int16_t tb_div_code;  // DIV_NONE, DIV_HALVE or DIV_QUARTER (start DIV_NONE)
extern int16_t no_expand;    // 1: passes 2 and 3 are skipped (-rn)

extern int16_t source_ticks;  // the timebase the input is read at (start 48)

extern int16_t is_r36;           // the input resolved to ".R36"
extern int16_t declared_tracks;  // 36 when song header byte 486 is 0x24, else 18
extern int16_t track_total;      // tracks split by pass 1, set when it ends
extern int16_t tracks_begun;     // tracks 1 to this may hold a work file pass 1 began

// The timebase the settings ask for: every time is multiplied by `mul`, then
// divided as `div_code` says; `ticks` is the new timebase, source_ticks x mul
// so divided.
struct Timebase {
  int16_t mul;
  int16_t div_code;
  int16_t ticks;
};
// The one reading of tb_mul and tb_div_code, for the scaling, the timebase
// comment and the header patch.
Timebase timebase();
// timebase().ticks
int16_t new_timebase();

// Every setting and counter back to its start value.
void reset_settings();

}  // namespace zanto
