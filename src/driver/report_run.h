// A report run: the song converted in memory as a run with the same options
// would convert it, and what the conversion did to the timing printed
// instead of any progress.
#pragma once

#include "common/job.h"
#include "driver/options.h"

namespace zanto {

// `line` asks for a report ("--report..." {option} INPUT). Prints the report
// on standard output and answers 0; a failure prints its message as a run
// would and answers 1, and with a JSON report also one JSON object with the
// failure's code and English on standard output. Makes no file and reopens
// nothing by name.
int run_report(Job& job, const CommandLine& line);

// `line` asks for "--report=timebases..." [-rn] INPUT. Converts the song in memory
// to every timebase it can go to and prints one line (or one JSON object)
// for each: whether it fits or why not, how exact, its largest shift and its
// size. 0, or 1 after a message when the input cannot be read.
int run_timebases(Job& job, const CommandLine& line);

}  // namespace zanto
