// The output song: the saved song header and every converted track, then the
// new timebase patched into the header.
#pragma once

#include <string>

namespace zanto {

// Writes the output song from the work files, deleting each after its copy,
// into a new file beside the file the output name leads to (through symbolic
// links); an existing file there must be a regular one. Nothing of the output
// exists under its name yet, and a failure leaves the old file as it was.
int assemble_song(const std::string& output);
// Writes the timebase (and, above 255, the track count) into the header of
// the song just assembled and prints the closing line; the finished song then
// takes the output's place in one step. Without an assembly of this output
// before it, it fails.
int patch_header(const std::string& output);

}  // namespace zanto
