// A song as a Standard MIDI File, from its bytes: as it is, or as the
// conversion to another timebase writes it, so that converting and then
// exporting gives the same file as exporting with that timebase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/job.h"
#include "music/music.h"

namespace zanto {

struct MidiOptions {
  const char* name = nullptr;  // the song's file name, for messages; NULL: "SONG.RCP"
  int timebase = 0;            // 0: the song's own; else converted to it first
  bool keep_repeats = false;   // -rn for that conversion
  bool mend = false;           // --mend for that conversion
};

// `files` may be NULL (no file can be looked at): then every control file the
// header names is named as missing. Fills `smf`; 0, or -1 with job.failure
// set for the caller to show. May throw std::bad_alloc.
int midi_of_song(const uint8_t* song, size_t size, const MidiOptions& options, const ControlFile* files, Job& job,
                 std::string& smf);

}  // namespace zanto
