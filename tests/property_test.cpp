// Properties of the conversion over a few hundred generated songs: the music
// (when each note sounds, when each command happens) survives the new
// timebase, and every converted track is well formed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"
#include "support/timeline.h"

namespace {

using zt::Bytes;
using zt::Event;
using zt::Rounding;
using zt::Timeline;

struct Timebase {
  int value;
  const char* option;  // empty: no option, the default
  int mul;
  Rounding rounding;
};

const Timebase MULTIPLES_OF_48[] = {
    {96, "", 2, Rounding::none},       {144, "-t144", 3, Rounding::none}, {192, "-t192", 4, Rounding::none},
    {240, "-t240", 5, Rounding::none}, {288, "-T288", 6, Rounding::none}, {336, "-t336", 7, Rounding::none},
    {384, "-t384", 8, Rounding::none}, {432, "-t432", 9, Rounding::none}, {480, "-T480", 10, Rounding::none},
};
const Timebase T120 = {120, "-t120", 5, Rounding::halve};
const Timebase T60 = {60, "-t60", 5, Rounding::quarter};

// Songs with every structure, 18 and 36 tracks, a few busy tracks each.
zt::SongGenOptions structured(int i) {
  zt::SongGenOptions o;
  o.seed = 7000 + static_cast<uint32_t>(i);
  o.tracks = i % 4 == 0 ? 36 : 18;
  o.busy_tracks = 1 + i % 3;
  o.events_per_track = 30 + (i * 37) % 170;
  o.long_gate_percent = i % 5 == 0 ? 60 : 20;  // every fifth song heavy with held notes
  return o;
}

// A converter run in one work directory that is also TMP.
struct Converter {
  zt::TempDir dir;
  int runs = 0;

  // The output song, or empty after a failed run (reported to the test).
  Bytes run(const Bytes& song, bool r36, const Timebase& tb, bool rn, const std::string& what) {
    const std::string ext = r36 ? ".R36" : ".RCP";
    for (const char* name : {"in.RCP", "in.R36", "out.RCP", "out.R36"}) std::remove((dir / name).c_str());
    zt::write_file(dir / ("in" + ext), song);
    std::vector<std::string> args;
    if (*tb.option) args.push_back(tb.option);
    if (rn) args.push_back("-rn");
    args.push_back(dir / "in");
    args.push_back(dir / "out");
    zt::RunResult r = zt::run_in_process(args, dir.path);
    ++runs;
    EXPECT_EQ(r.status, 0) << what << " at " << tb.value << (rn ? " -rn" : "") << "\n" << zt::hex(Bytes(r.err.begin(), r.err.end()));
    if (r.status != 0) return {};
    return zt::read_file(dir / ("out" + ext));
  }
};

std::string timebase_comment(int timebase) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", timebase);
  return std::string("TIMEBASE ") + digits + "        ";
}

bool takes_step(uint8_t code) {
  return code < 0xF5 || code == 0xFA || code == 0xFB;
}

// Every converted track: its length field holds its size, it opens with the
// timebase comment, and no note or command carries a step above 192.
void check_tracks_well_formed(const std::vector<Bytes>& tracks, int timebase, const std::string& what) {
  const std::string text = timebase_comment(timebase);
  for (size_t t = 0; t < tracks.size(); ++t) {
    const Bytes& tr = tracks[t];
    std::string where = what + " track " + std::to_string(t + 1);
    ASSERT_GE(tr.size(), 44u + 40u + 4u) << where;
    EXPECT_EQ(tr[0] | (tr[1] << 8), static_cast<int>(tr.size())) << where;
    std::vector<Event> events = zt::track_events(tr);
    for (int k = 0; k < 10; ++k) {
      Event want = {static_cast<uint8_t>(k == 0 ? 0xF6 : 0xF7), 0, static_cast<uint8_t>(text[2 * k]),
                    static_cast<uint8_t>(text[2 * k + 1])};
      EXPECT_EQ(events[k], want) << where << " comment event " << k;
    }
    for (size_t k = 10; k < events.size(); ++k) {
      if (takes_step(events[k][0])) {
        EXPECT_LE(events[k][1], 192) << where << " event " << k;
      }
    }
    EXPECT_EQ(events.back()[0], 0xFE) << where;
  }
}

std::string show(const Timeline& tl) {
  std::string s;
  for (const zt::Sound& n : tl.sounds) {
    s += "  key " + std::to_string(n.key) + " [" + std::to_string(n.start) + "," + std::to_string(n.end) + ")\n";
  }
  for (const zt::Cue& c : tl.cues) s += "  cue " + std::to_string(c.code) + " @" + std::to_string(c.time) + "\n";
  return s;
}

void expect_same_music(const Timeline& got, const Timeline& want, const std::string& where) {
  EXPECT_TRUE(got.sounds == want.sounds && got.cues == want.cues)
      << where << "\nconverted:\n" << show(got) << "expected:\n" << show(want);
}

// Converts the song at the timebase and checks the form of every track and
// its timeline against the input's, scaled and rounded as the conversion
// rounds (in played order, since the structure is expanded first).
std::vector<Bytes> check_conversion(Converter& conv, const Bytes& song, const std::vector<Bytes>& input_tracks,
                                    bool r36, const Timebase& tb, const std::string& what) {
  Bytes out = conv.run(song, r36, tb, false, what);
  if (out.empty()) return {};
  std::vector<Bytes> tracks = zt::split_tracks(out);
  EXPECT_EQ(tracks.size(), input_tracks.size()) << what;
  if (tracks.size() != input_tracks.size()) return {};
  check_tracks_well_formed(tracks, tb.value, what);
  for (size_t t = 0; t < tracks.size(); ++t) {
    Timeline want = zt::track_timeline(input_tracks[t], tb.mul, tb.rounding);
    // The generator keeps every key from being struck while it sounds.
    EXPECT_TRUE(want.restrikes.empty()) << what << " track " << t + 1;
    expect_same_music(zt::track_timeline(tracks[t]), want,
                      what + " at " + std::to_string(tb.value) + " track " + std::to_string(t + 1));
  }
  return tracks;
}

constexpr int SONGS = 240;

TEST(Property, MultiplesOf48ScaleTheTimelineExactly) {
  Converter conv;
  for (int i = 0; i < SONGS; ++i) {
    zt::SongGenOptions o = structured(i);
    Bytes song = zt::generate_song(o);
    std::vector<Bytes> input = zt::split_tracks(song);
    std::string what = "song " + std::to_string(i);
    // Two of the nine multiples per song, every multiple over the set.
    for (int k : {i % 9, (i + 4) % 9}) check_conversion(conv, song, input, o.tracks == 36, MULTIPLES_OF_48[k], what);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(conv.runs, 2 * SONGS);
}

// At 120 each time is also close to exact scaling (x 2.5). Steps are halved
// with an alternating correction of +1.5 and -1.5 on odd products, starting
// with +1.5 on every track; the step corrections before any moment thus add
// up to 0 or +1.5. Gates alternate the same way on their own, so an end time
// takes one more correction of -1.5, 0 or +1.5. In doubled ticks, against
// 5 x the time at 48:
//   start and cue times: 0 <= 2 t - 5 t48 <= 3
//   end times:          -3 <= 2 t - 5 t48 <= 6
TEST(Property, SixtyAndOneTwentyFollowTheRoundedTimeline) {
  Converter conv;
  for (int i = 0; i < SONGS; ++i) {
    zt::SongGenOptions o = structured(i);
    Bytes song = zt::generate_song(o);
    std::vector<Bytes> input = zt::split_tracks(song);
    std::string what = "song " + std::to_string(i);
    // At 60 a step with remainder 3 is rounded up and never paid back, so
    // times drift along a track: only the rounded timeline is compared.
    check_conversion(conv, song, input, o.tracks == 36, T60, what);
    std::vector<Bytes> at120 = check_conversion(conv, song, input, o.tracks == 36, T120, what);
    if (HasFatalFailure()) return;
    for (size_t t = 0; t < at120.size(); ++t) {
      Timeline got = zt::track_timeline(at120[t]);
      Timeline exact = zt::track_timeline(input[t]);
      std::string where = what + " at 120 track " + std::to_string(t + 1);
      ASSERT_EQ(got.sounds.size(), exact.sounds.size()) << where;
      ASSERT_EQ(got.cues.size(), exact.cues.size()) << where;
      for (size_t k = 0; k < got.sounds.size(); ++k) {
        int64_t ds = 2 * got.sounds[k].start - 5 * exact.sounds[k].start;
        int64_t de = 2 * got.sounds[k].end - 5 * exact.sounds[k].end;
        EXPECT_TRUE(ds >= 0 && ds <= 3) << where << " sound " << k << " start off by " << ds << "/2";
        EXPECT_TRUE(de >= -3 && de <= 6) << where << " sound " << k << " end off by " << de << "/2";
      }
      for (size_t k = 0; k < got.cues.size(); ++k) {
        int64_t dt = 2 * got.cues[k].time - 5 * exact.cues[k].time;
        EXPECT_TRUE(dt >= 0 && dt <= 3) << where << " cue " << k << " off by " << dt << "/2";
      }
    }
  }
  EXPECT_EQ(conv.runs, 2 * SONGS);
}

// Without same-measure references and repeat brackets there is nothing to
// expand, so -rn must not change a single byte, at any timebase.
TEST(Property, RnChangesNothingWithoutStructure) {
  Converter conv;
  const int songs = 120;
  for (int i = 0; i < songs; ++i) {
    zt::SongGenOptions o = structured(i);
    o.seed = 9000 + static_cast<uint32_t>(i);
    o.same_measure = false;
    o.repeats = false;
    Bytes song = zt::generate_song(o);
    const Timebase& tb = i % 11 == 9 ? T60 : i % 11 == 10 ? T120 : MULTIPLES_OF_48[i % 11];
    std::string what = "song " + std::to_string(i);
    Bytes plain = conv.run(song, o.tracks == 36, tb, false, what);
    Bytes rn = conv.run(song, o.tracks == 36, tb, true, what);
    ASSERT_FALSE(plain.empty()) << what;
    EXPECT_TRUE(plain == rn) << what << " at " << tb.value;
  }
  EXPECT_EQ(conv.runs, 2 * songs);
}

}  // namespace
