/*
 * Copies named measures into every track before multiplying any repeats, so brackets inside a
 * copied measure expand there too.
 */
#include "expand/expand.h"

#include "common/speak.h"
#include "expand/repeats.h"
#include "expand/same_measure.h"
#include "song/song_format.h"
#include "song/track_io.h"

namespace zanto {

int expand_song(Job& job, TrackStore& store, HeapSpares& spares) {
  say_line(job, "\npass2");
  // The tracks are read again from the song's bytes, those pass 1 read.
  const long size = static_cast<long>(job.song.size);
  BlockReader input = memory_reader(job.song.data, size, job.song.problem == SongBytes::Problem::read_error);
  // A song shorter than its header starts at its end, never past it.
  input.at = size < SONG_HEADER_SIZE ? size : SONG_HEADER_SIZE;
  for (int t = 1; t <= job.track_total; ++t) {
    progress_tag(job, t);
    // The shared reader stops after each track's end event, where the next header begins, so
    // tracks go in order.
    if (expand_same_measures(job, store, spares, input, t) != 0) return -1;
  }

  say_line(job, "\npass3");
  for (int t = 1; t <= job.track_total; ++t) {
    progress_tag(job, t);
    if (expand_repeats(job, store, spares, t) != 0) return -1;
  }
  say(job, "\n");
  return 0;
}

}  // namespace zanto
