// Program-wide settings and counters: set once, read everywhere.
#pragma once

#include <cstdint>

namespace zanto {

// Conversion settings, written only by parse_option.
extern int16_t tb_mul;       // multiplier of step and gate times (start 2)
extern int16_t tb_div_code;  // 1 none, 2 halve, 3 quarter (start 1)
extern int16_t no_expand;    // 1: passes 2 and 3 are skipped (-rn)

extern int16_t is_r36;           // the input resolved to ".R36"
extern int16_t declared_tracks;  // 36 when song header byte 486 is 0x24, else 18
extern int16_t track_total;      // tracks split by pass 1, set when it ends
extern int16_t tracks_begun;     // tracks 1 to this may hold a work file pass 1 began

// 48 x tb_mul, halved or quartered by tb_div_code.
int16_t new_timebase();

// Every setting and counter back to its start value.
void reset_settings();

}  // namespace zanto
