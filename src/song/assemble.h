// The output song: the saved song header and every converted track, then the
// new timebase patched into the header.
#pragma once

#include <cstdint>
#include <string>

#include "common/job.h"
#include "platform/heap.h"
#include "platform/replace.h"
#include "song/track_store.h"

namespace zanto {

struct OutputTarget;

// The calls of one form of the output. A song is begun, written and patched
// in place, then committed, or dropped after a failure.
struct OutputForm {
  int (*begin)(OutputTarget& target);  // 0, or -1 with nothing made
  // n, or -1 (with target.no_memory set when memory ran out).
  long (*write)(OutputTarget& target, const uint8_t* p, long n);
  int (*seek)(OutputTarget& target, int64_t offset);
  int (*flush)(OutputTarget& target);
  int (*commit)(OutputTarget& target);  // the song in the output's place; 0 or -1
  void (*drop)(OutputTarget& target);
};

// Where the song goes. On files: a replacement of the file the output name
// leads to (through symbolic links), put in its place once the header is
// patched, so that a failure never harms an existing file of that name (it
// may be the input) and a new output appears only complete; the song is
// never written into an existing file. In memory: `bytes`.
extern const OutputForm FILE_OUTPUT;
extern const OutputForm MEMORY_OUTPUT;

struct OutputTarget {
  const OutputForm* form = &FILE_OUTPUT;  // set once, before the assembly
  std::string output;      // the output name, as every message names it
  Replacement song;        // files
  HeapBytes bytes;         // memory: the finished song once patch_header succeeded
  int64_t at = 0;          // memory: where the next write goes
  bool open = false;       // a song was begun and not yet finished or dropped
  bool no_memory = false;  // a write failed for want of memory
};

// Writes the output song from the store's items, removing each after its
// copy, into a new file beside the file the output name leads to (an
// existing file there must be a regular one), or into memory. Nothing of the
// output exists under its name yet, and a failure leaves the old file as it was.
// `spares` keeps the block each item is read into for the next.
int assemble_song(Job& job, TrackStore& store, HeapSpares& spares, OutputTarget& target);
// Writes the timebase (and, above 255, the track count) into the header of
// the song just assembled and prints the closing line; the finished song then
// takes the output's place in one step. A failure discards the song.
int patch_header(Job& job, OutputTarget& target);
// After a failure anywhere: the song begun, if any, is dropped, and nothing
// of it is left.
void drop_output(OutputTarget& target);

}  // namespace zanto
