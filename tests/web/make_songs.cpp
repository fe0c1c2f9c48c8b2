// Writes the songs of the browser page's tests with the project's song
// generator: SONG18.RCP (18 tracks) and SONG36.R36 (36 tracks), both with
// same-measure references, nested repeats, chords, long gates, commands,
// exclusives and comments; and TOOMANY.RCP, refused in pass 3 (its track 3
// holds 16384 events once its repeats are written out).
//   zanto_web_songs DIR
#include <cstdio>
#include <string>
#include <vector>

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

  const zt::Event note = {0x3C, 2, 1, 100};
  std::vector<zt::Event> events = {{0xF9, 0, 0, 0}, {0xF9, 0, 0, 0}, note, {0xF8, 255, 0, 0}, {0xF8, 64, 0, 0}};
  events.insert(events.end(), 63, note);
  events.push_back(zt::END);
  std::vector<zt::Bytes> tracks = zt::empty_tracks(18);
  tracks[2] = zt::track(events);
  zt::write_file(dir + "TOOMANY.RCP", zt::song(tracks));
  return 0;
}
