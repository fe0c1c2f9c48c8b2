// Writes the songs of the browser page's tests with the project's song
// generator: SONG18.RCP (18 tracks) and SONG36.R36 (36 tracks), both with
// same-measure references, nested repeats, chords, long gates, commands,
// exclusives and comments.
//   zanto_web_songs DIR
#include <cstdio>
#include <string>

#include "support/song_gen.h"
#include "support/songs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";
  zt::SongGenOptions o;
  o.seed = 14;
  o.events_per_track = 300;
  zt::write_file(dir + "SONG18.RCP", zt::generate_song(o));
  o.seed = 36;
  o.tracks = 36;
  o.events_per_track = 120;
  zt::write_file(dir + "SONG36.R36", zt::generate_song(o));
  return 0;
}
