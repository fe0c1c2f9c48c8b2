// The banner and the usage lines every run prints, and the version text.
#pragma once

#include "common/job.h"

namespace zanto {

void print_banner(Job& job);
void print_usage(Job& job);

// "1.03" and the line after it, as --version prints them after "zanto ".
inline constexpr char VERSION_TEXT[] =
    "1.03\nRescales the timebase of PC-98 sequencer songs (.RCP, .R36) from 48 to 60..480 ticks.";

}  // namespace zanto
