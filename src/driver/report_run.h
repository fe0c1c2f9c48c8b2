// A report run: the song converted as a run with the same options would
// convert it, into a temporary file that is removed, and what the conversion
// did to the timing printed instead of any progress.
#pragma once

#include "driver/options.h"

namespace zanto {

// `argv` is "--report..." {option} INPUT. Prints the report on standard
// output and answers 0; a failure prints its message as a run would and
// answers 1. Leaves no file behind.
int run_report(ReportForm form, int argc, const char* const* argv);

}  // namespace zanto
