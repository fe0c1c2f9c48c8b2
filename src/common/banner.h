// The banner every run prints, and the version text.
#pragma once

#include "common/job.h"

namespace zanto {

// `plain`: the half-width katakana of the second line in ASCII letters, for
// a terminal that shows neither Shift-JIS nor UTF-8.
void print_banner(Job& job, bool plain = false);

// "1.03" and the line after it, as --version prints them after "zanto ".
inline constexpr char VERSION_TEXT[] =
    "1.03\nRescales the timebase of PC-98 sequencer songs (.RCP, .R36) from 48 to 60..480 ticks.";

}  // namespace zanto
