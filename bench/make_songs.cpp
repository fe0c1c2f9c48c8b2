// Writes the songs of the benchmark with the project's song generator:
// bench/run.sh calls it as
//   zanto_bench_songs KIND TRACKS EVENTS PATH
// KIND plain: notes, chords, commands, exclusives and comments that each
// convert to one event at the default timebase; KIND held: long gates over
// short steps, so that most notes are held. EVENTS is about the number of
// events of each track. Neither has same-measure events or repeats, so that
// the file holds every event itself.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/song_gen.h"
#include "support/songs.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s plain|held TRACKS EVENTS PATH\n", argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  zt::SongGenOptions o;
  o.seed = 7;
  o.tracks = std::atoi(argv[2]);
  o.events_per_track = std::atoi(argv[3]);
  o.max_expanded_events = o.events_per_track;
  o.steer = false;
  // Every event stands in the file itself: the largest files for the size.
  o.same_measure = false;
  o.repeats = false;
  if ((kind != "plain" && kind != "held") || (o.tracks != 18 && o.tracks != 36) || o.events_per_track < 1) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  if (kind == "plain") {
    // At most 96 ticks of step and 254 of gate once doubled: one event each.
    o.max_step = 48;
    o.max_gate = 127;
    o.long_gate_percent = 20;
  } else {
    o.max_step = 6;
    o.long_gate_percent = 100;
    o.chord_percent = 0;
  }
  zt::write_file(argv[4], zt::generate_song(o));
  return 0;
}
