// The export of a song as a Standard MIDI File from the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/job.h"
#include "driver/options.h"
#include "music/music.h"

namespace zanto {

// `line` is --midi [-tN] [-rn] SONG OUT. Writes OUT (".mid" added when it
// has no extension) whole or not at all; 0, or 1 after the message.
int run_midi(Job& job, const CommandLine& line);

// The control files the header of `song` names, read from the folder of
// `song_path` (the name as written, else in any letter case); a file not
// there keeps found false.
void find_control_files(const std::string& song_path, const uint8_t* song, size_t size, ControlFile files[2]);

}  // namespace zanto
