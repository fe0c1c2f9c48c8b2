// Writes the songs of the benchmark: bench/run.sh calls it as
//   zanto_bench_songs KIND TRACKS EVENTS PATH
// KIND plain: notes that each convert to one event at the default timebase,
// measure ends, same-measure events and repeat blocks for passes 2 and 3;
// KIND held: long gates over short steps, so that most notes are held.
// EVENTS is the number of events of each track after expansion.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/songs.h"

namespace {

using zt::Event;

std::vector<Event> plain_track(std::mt19937& rng, int events) {
  std::vector<Event> t;
  int expanded = 0;  // events after passes 2 and 3
  int measures = 0;
  auto note = [&] {
    uint8_t step = static_cast<uint8_t>(1 + rng() % 48);
    t.push_back({static_cast<uint8_t>(36 + rng() % 60), step, static_cast<uint8_t>(rng() % (step + 1u)), 100});
    ++expanded;
  };
  while (expanded + 40 < events) {
    if (measures > 4 && measures % 32 == 0) {
      // A same-measure event naming an earlier measure of 16 events.
      int m = static_cast<int>(rng() % static_cast<unsigned>(measures));
      t.push_back({0xFC, static_cast<uint8_t>(m & 0xFF), static_cast<uint8_t>(m >> 8), 0});
      expanded += 17;
    } else if (measures % 32 == 7) {
      // A repeat block of 8 notes, played twice.
      t.push_back({0xF9, 0, 0, 0});
      for (int k = 0; k < 8; ++k) note();
      t.push_back({0xF8, 2, 0, 0});
      expanded += 8;
      for (int k = 0; k < 7; ++k) note();
      t.push_back(zt::BAR);
      ++expanded;
    } else {
      for (int k = 0; k < 15; ++k) note();
      t.push_back(zt::BAR);
      ++expanded;
    }
    ++measures;
  }
  while (expanded + 1 < events) note();
  t.push_back(zt::END);
  return t;
}

std::vector<Event> held_track(std::mt19937& rng, int events) {
  std::vector<Event> t;
  for (int i = 1; i < events; ++i) {
    t.push_back({static_cast<uint8_t>(36 + rng() % 60), static_cast<uint8_t>(1 + rng() % 11),
                 static_cast<uint8_t>(150 + rng() % 106), 90});
  }
  t.push_back(zt::END);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s plain|held TRACKS EVENTS PATH\n", argv[0]);
    return 2;
  }
  std::string kind = argv[1];
  int tracks = std::atoi(argv[2]);
  int events = std::atoi(argv[3]);
  if ((kind != "plain" && kind != "held") || tracks < 1 || tracks > 36 || events < 1) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  std::mt19937 rng(7);
  std::vector<zt::Bytes> song_tracks;
  for (int t = 0; t < tracks; ++t) {
    song_tracks.push_back(zt::track(kind == "plain" ? plain_track(rng, events) : held_track(rng, events), 4));
  }
  zt::write_file(argv[4], zt::song(song_tracks, tracks > 18 ? 0x24 : 0x12));
  return 0;
}
