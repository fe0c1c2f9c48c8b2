// The output song: the saved song header and every converted track, then the
// new timebase patched into the header.
#pragma once

#include <string>

namespace zanto {

// Where the song goes. Normally a fresh file beside the file that the output
// name resolves to, renamed over it once the header is patched, so that a
// failure never harms an existing file of that name (it may be the input).
// When no such file can be made, the output itself is written.
struct OutputTarget {
  std::string output;    // the output name, as every message names it
  std::string written;   // the file the song is written into
  std::string replaced;  // the file `written` is renamed over; empty when written directly
  std::string created;   // the file that this run's open created, or empty
};

// Writes the output song from the work files, deleting each after its copy,
// and sets `target` for patch_header. The song goes under a temporary name
// beside the file the output names (written through a symbolic link); a
// failure leaves that file as it was.
int assemble_song(const std::string& output, OutputTarget& target);
// Writes the timebase (and, above 255, the track count) into the song that
// assemble_song wrote and prints the closing line; the finished song then
// replaces the output file. A failure discards the song.
int patch_header(OutputTarget& target);

}  // namespace zanto
