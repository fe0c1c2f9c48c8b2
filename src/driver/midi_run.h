// The export of a song as a Standard MIDI File from the command line.
#pragma once

#include "common/job.h"
#include "driver/options.h"

namespace zanto {

// `line` is --midi [-tN] [-rn] SONG OUT. Writes OUT (".mid" added when it
// has no extension) whole or not at all; 0, or 1 after the message.
int run_midi(Job& job, const CommandLine& line);

}  // namespace zanto
