// The output song: the saved song header and every converted track, then the
// new timebase patched into the header.
#pragma once

#include <string>

#include "platform/replace.h"

namespace zanto {

// Where the song goes: a replacement of the file the output name leads to
// (through symbolic links), put in its place once the header is patched, so
// that a failure never harms an existing file of that name (it may be the
// input) and a new output appears only complete. The song is never written
// into an existing file.
struct OutputTarget {
  std::string output;  // the output name, as every message names it
  Replacement song;
};

// Writes the output song from the work files, deleting each after its copy,
// into a new file beside the file the output name leads to; an existing file
// there must be a regular one. Sets `target` for patch_header. Nothing of the
// output exists under its name yet, and a failure leaves the old file as it was.
int assemble_song(const std::string& output, OutputTarget& target);
// Writes the timebase (and, above 255, the track count) into the header of
// the song just assembled and prints the closing line; the finished song then
// takes the output's place in one step. A failure discards the song.
int patch_header(OutputTarget& target);

}  // namespace zanto
