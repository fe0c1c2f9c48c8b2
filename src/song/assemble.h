// The output song: the saved song header and every converted track, then the
// new timebase patched into the header.
#pragma once

#include <string>

namespace zanto {

// Writes the output song from the work files, deleting each after its copy.
// The song goes under a temporary name beside the file the output names
// (written through a symbolic link); a failure leaves that file as it was.
int assemble_song(const std::string& output);
// Writes the timebase (and, above 255, the track count) into the header and
// prints the closing line; the finished song then replaces the output file.
int patch_header(const std::string& output);

}  // namespace zanto
