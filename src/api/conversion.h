// One conversion of a song: the fixed sequence of its passes over a store of
// either form, and the whole conversion of a song's bytes in memory that the
// library, the report and the folder mode call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/job.h"
#include "convert/workspace.h"
#include "platform/heap.h"
#include "song/assemble.h"
#include "song/track_store.h"

namespace zanto {

// Largest song the library takes: far above any song the passes can convert
// (36 tracks of at most 16,383 events each, and their brackets).
inline constexpr size_t MAX_SONG_BYTES = 16u << 20;

// Passes 1 to 4, the assembly into `target` and the header patch, reading
// job.song; 0, or -1 when one failed after printing its message. The caller
// removes what the store holds after a failure.
int run_passes(Job& job, TrackStore& store, Workspace& w, OutputTarget& target);

// What a caller asks of a conversion in memory.
struct MemoryOptions {
  const char* name = nullptr;  // the song's file name; NULL: "SONG.RCP"
  int timebase = 0;            // 60 ... 480; 0: 96
  bool keep_repeats = false;   // -rn
  bool mend = false;           // --mend
};

// The options that convert the song of `job` (its name and -rn) to `timebase`.
inline MemoryOptions memory_options(const Job& job, int timebase) {
  return MemoryOptions{job.input.c_str(), timebase, job.no_expand, job.mend};
}

// Converts `size` bytes of a song as `zanto NAME NAME` would, without a
// file: the job's log collects what the run prints (banner to "Convert
// end"), job.failure says why it stopped. `out` gets the converted song.
// Answers the exit status, 0 or 1. Touches no file and no program-wide
// state; may throw std::bad_alloc.
int convert_in_memory(const uint8_t* song, size_t size, const MemoryOptions& options, Job& job, HeapBytes& out);

// The largest timebase the song of `job` (its bytes, name and -rn) fits at
// where the one it asked for did not: the timebases it can go to, converted
// in memory from the largest down, at most ten; 0 when none fits. Made for
// Job::largest_fitting.
int largest_fitting(const Job& job);

}  // namespace zanto
