// The output song: the saved song header and every converted track, then the
// new timebase patched into the header.
#pragma once

#include <cstdint>
#include <string>

#include "common/job.h"
#include "platform/heap.h"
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
  // Lets go of the handle of a song neither committed nor dropped.
  void (*release)(void* handle);
};

// Where the song goes: `bytes` in memory, the library's form, or a form the
// caller brings (the command line's output file, driver/work_store.h).
extern const OutputForm MEMORY_OUTPUT;

struct OutputTarget {
  const OutputForm* form = &MEMORY_OUTPUT;  // set once, before the assembly
  std::string output;      // the output name, as every message names it
  void* song = nullptr;    // the caller's form (the output file: a Replacement)
  HeapBytes bytes;         // memory: the finished song once patch_header succeeded
  int64_t at = 0;          // memory: where the next write goes
  bool open = false;       // a song was begun and not yet finished or dropped
  bool no_memory = false;  // a write failed for want of memory
  OutputTarget() = default;
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;
  ~OutputTarget() {
    if (song) form->release(song);
  }
};

// Writes the output song from the store's items, removing each after its
// copy, into the target's form (the output file: a new file beside the
// file the output name leads to), or into memory. Nothing of the output
// exists under its name yet, and a failure leaves an old file as it was.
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
