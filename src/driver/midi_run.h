// The export of a song as a Standard MIDI File from the command line.
#pragma once

#include "common/job.h"

namespace zanto {

// `argv` is "--midi" [-tN] [-rn] SONG OUT. Writes OUT (".mid" added when it
// has no extension) whole or not at all; 0, or 1 after the message.
int run_midi(Job& job, int argc, const char* const* argv);

}  // namespace zanto
