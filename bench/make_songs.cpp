// Writes the songs of the benchmark with the project's song generator:
// bench/run.sh calls it as
//   zanto_bench_songs KIND TRACKS EVENTS PATH
// KIND plain: notes, chords, commands, exclusives and comments that each
// convert to one event at the default timebase; KIND held: long gates over
// short steps, so that most notes are held. EVENTS is about the number of
// events of each track. Neither has same-measure events or repeats, so that
// the file holds every event itself.
//   zanto_bench_songs tree TRACKS EVENTS DIR COUNT FOLDERS
// writes COUNT plain songs, each of its own seed, spread over FOLDERS
// folders DIR/fNN/sNNNNN.RCP (.R36 for 36 tracks): a folder of songs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "support/song_gen.h"
#include "support/songs.h"

namespace {

// Every event stands in the file itself: the largest files for the size. At
// most 96 ticks of step and 254 of gate once doubled: one event each.
zt::SongGenOptions plain_options(int tracks, int events, uint32_t seed) {
  zt::SongGenOptions o;
  o.seed = seed;
  o.tracks = tracks;
  o.events_per_track = events;
  o.max_expanded_events = events;
  o.steer = false;
  o.same_measure = false;
  o.repeats = false;
  o.max_step = 48;
  o.max_gate = 127;
  o.long_gate_percent = 20;
  return o;
}

int write_tree(int tracks, int events, const std::string& dir, int count, int folders) {
  if ((tracks != 18 && tracks != 36) || events < 1 || count < 1 || folders < 1) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  for (int f = 0; f < folders; ++f) {
    const std::string sub = dir + "/f" + std::to_string(f);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return 1;
    if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST) return 1;
  }
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%d/s%05d.%s", i % folders, i, tracks == 36 ? "R36" : "RCP");
    zt::write_file(dir + name, zt::generate_song(plain_options(tracks, events, static_cast<uint32_t>(i + 1))));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "tree") {
    return write_tree(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], std::atoi(argv[5]), std::atoi(argv[6]));
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s plain|held TRACKS EVENTS PATH\n       %s tree TRACKS EVENTS DIR COUNT FOLDERS\n",
                 argv[0], argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  zt::SongGenOptions o = plain_options(std::atoi(argv[2]), std::atoi(argv[3]), 7);
  if ((kind != "plain" && kind != "held") || (o.tracks != 18 && o.tracks != 36) || o.events_per_track < 1) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  if (kind == "held") {
    o.max_step = 6;
    o.max_gate = 255;
    o.long_gate_percent = 100;
    o.chord_percent = 0;
  }
  zt::write_file(argv[4], zt::generate_song(o));
  return 0;
}
