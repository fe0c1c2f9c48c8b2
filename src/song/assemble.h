// The output song: the saved song header and every converted track, then the
// new timebase patched into the header.
#pragma once

#include <string>

#include "common/job.h"
#include "platform/heap.h"
#include "platform/replace.h"
#include "song/track_store.h"

namespace zanto {

// Where the song goes. On files: a replacement of the file the output name
// leads to (through symbolic links), put in its place once the header is
// patched, so that a failure never harms an existing file of that name (it
// may be the input) and a new output appears only complete; the song is
// never written into an existing file. In memory: `bytes`.
struct OutputTarget {
  bool in_memory = false;
  std::string output;  // the output name, as every message names it
  Replacement song;    // files
  HeapBytes bytes;     // memory: the finished song once patch_header succeeded
  int64_t at = 0;      // memory: where the next write goes
  bool open = false;   // a song was begun and not yet finished or dropped
};

// Writes the output song from the store's items, removing each after its
// copy, into a new file beside the file the output name leads to (an
// existing file there must be a regular one), or into memory. Nothing of the
// output exists under its name yet, and a failure leaves the old file as it was.
int assemble_song(Job& job, TrackStore& store, OutputTarget& target);
// Writes the timebase (and, above 255, the track count) into the header of
// the song just assembled and prints the closing line; the finished song then
// takes the output's place in one step. A failure discards the song.
int patch_header(Job& job, OutputTarget& target);

}  // namespace zanto
