// Writes the songs of the browser page's tests with the project's song
// generator: SONG18.RCP (18 tracks) and SONG36.R36 (36 tracks), both with
// same-measure references, nested repeats, chords, long gates, commands,
// exclusives and comments; and TOOMANY.RCP, refused in pass 3 (its track 3
// holds 16384 events once its repeats are written out); DRIFT.RCP, whose
// track 1 holds six quarter notes that every timebase keeps in place, then
// eighth notes played by hand (steps of 23 and 25 ticks) that drift at 60,
// with a bass line in track 2 that stays in place; SILENT.RCP, whose tracks
// hold nothing but their end.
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

  std::vector<zt::Event> melody;
  const uint8_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < 6; ++i) {
    melody.push_back({scale[i], 48, 40, 100});
    if (i % 4 == 3) melody.push_back(zt::BAR);
  }
  for (int i = 0; i < 40; ++i) {
    melody.push_back({scale[(i * 3) % 8], static_cast<uint8_t>(i % 2 ? 25 : 23), 18, 90});
    if (i % 8 == 3) melody.push_back(zt::BAR);
  }
  melody.push_back(zt::END);
  std::vector<zt::Event> bass;
  for (uint8_t key : {36, 43, 41, 36, 43, 36, 41}) {
    bass.push_back({key, 192, 180, 80});
    bass.push_back(zt::BAR);
  }
  bass.push_back(zt::END);
  tracks = zt::empty_tracks(18);
  tracks[0] = zt::track(melody);
  tracks[1] = zt::track(bass);
  zt::write_file(dir + "DRIFT.RCP", zt::song(tracks));
  zt::write_file(dir + "SILENT.RCP", zt::song(zt::empty_tracks(18)));
  return 0;
}
