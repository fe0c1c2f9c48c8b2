// Properties of the conversion over a few hundred generated songs: the music
// (when each note sounds, when each command happens) survives the new
// timebase, and every converted track is well formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"
#include "support/rounding.h"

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

constexpr int SONGS = 240;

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
    // The comparison is exact, so the songs must keep clear of the places
    // where the conversion is meant to differ (see the test of intended
    // differences): the generator strikes no key again while it sounds and
    // gives no chord note a longer split note to follow; -rn is not used.
    EXPECT_TRUE(want.restrikes.empty()) << what << " track " << t + 1;
    expect_same_music(zt::track_timeline(tracks[t]), want,
                      what + " at " + std::to_string(tb.value) + " track " + std::to_string(t + 1));
  }
  return tracks;
}

// The player itself, on small tracks whose meaning is known.
std::vector<Event> played_events(const std::vector<Event>& stored) {
  std::vector<Event> out;
  for (const zt::TimedEvent& e : zt::expand_structure(zt::timed_events(stored))) out.push_back(e.ev);
  return out;
}

TEST(Player, PlaysOutReferencesAndRepeats) {
  const Event X = {1, 4, 2, 90}, Y = {2, 4, 2, 90}, Z = {3, 4, 2, 90};
  const Event FD = zt::BAR, FE = zt::END;
  auto ref = [](uint8_t lo, uint8_t hi) { return Event{0xFC, lo, hi, 0}; };
  auto rep_end = [](uint8_t count) { return Event{0xF8, count, 0, 0}; };
  const Event F9 = {0xF9, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<Event> stored;
    std::vector<Event> played;
  } cases[] = {
      {"nested repeats multiply inside out", {F9, X, F9, Y, rep_end(2), Z, rep_end(2), FE}, {X, Y, Y, Z, X, Y, Y, Z, FE}},
      {"counts 0 and 1 play once, stray brackets play nothing",
       {rep_end(3), F9, X, rep_end(0), F9, Y, rep_end(1), F9, Z, FE}, {X, Y, Z, FE}},
      {"a reference inside a measure closes it first; chains resolve",
       {X, FD, Y, ref(0, 0), Z, FD, ref(2, 0), FE}, {X, FD, Y, FD, X, FD, Z, FD, X, FD, FE}},
      {"a number past the current measure names the first, its own number an empty measure",
       {X, FD, ref(5, 2), ref(2, 0), FE}, {X, FD, X, FD, FD, FE}},
      {"a bracket opens a measure, so a reference after it closes that one first",
       {X, FD, F9, ref(0, 0xFC), rep_end(3), FE}, {X, FD, FD, X, FD, FD, X, FD, FD, X, FD, FE}},
  };
  for (const Case& c : cases) EXPECT_EQ(played_events(c.stored), c.played) << c.name;
}

TEST(Player, SoundsAndCues) {
  struct Case {
    const char* name;
    std::vector<Event> stored;
    std::vector<zt::Sound> sounds;
    std::vector<zt::Cue> cues;
    size_t restrikes;
  } cases[] = {
      {"a key struck while it sounds goes on to the later gate; gate 0 and comments are silent",
       {{60, 10, 30, 90}, {60, 10, 5, 90}, {61, 0, 0, 90}, {0xE7, 5, 7, 8}, {0xF6, 99, 0x41, 0x42}, {62, 5, 5, 80},
        zt::END},
       {{0, 15, 60, 90}, {25, 30, 62, 80}},
       {{20, 0xE7, 7, 8}},
       1},
      {"a strike when the earlier one has just ended is a new sound",
       {{60, 10, 10, 90}, {60, 10, 10, 91}, zt::END}, {{0, 10, 60, 90}, {10, 20, 60, 91}}, {}, 0},
      {"control events, measure ends and continuations take no time",
       {{0x98, 3, 1, 2}, {0xF7, 50, 3, 4}, {0xF5, 40, 0, 0}, zt::BAR, {0x90, 2, 5, 6}, {10, 0, 4, 1}, zt::END},
       {{5, 9, 10, 1}},
       {{0, 0x98, 1, 2}, {3, 0x90, 5, 6}},
       0},
  };
  for (const Case& c : cases) {
    Timeline tl = zt::play(zt::expand_structure(zt::timed_events(c.stored)));
    EXPECT_TRUE(tl.sounds == c.sounds) << c.name << "\n" << show(tl);
    EXPECT_TRUE(tl.cues == c.cues) << c.name << "\n" << show(tl);
    EXPECT_EQ(tl.restrikes.size(), c.restrikes) << c.name;
  }
}

// The halving and quartering of the conversion, on its own worked values.
TEST(Player, RoundsStepsAndGatesLikeTheConversion) {
  struct Case {
    const char* name;
    Rounding rounding;
    std::vector<Event> stored;
    std::vector<int> steps, gates;
  } cases[] = {
      {"halving odd products alternates +2 and -1", Rounding::halve,
       {{1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 1, 1, 0}}, {4, 1, 4, 1}, {4, 1, 4, 1}},
      {"steps and gates alternate on their own", Rounding::halve, {{1, 1, 2, 0}, {2, 2, 1, 0}}, {4, 5}, {5, 4}},
      {"a command shares the step alternation", Rounding::halve, {{1, 1, 2, 0}, {0x90, 1, 2, 0}}, {4, 1}, {5, 2}},
      {"quartering a remainder of 3", Rounding::quarter, {{1, 3, 3, 0}}, {5}, {4}},
      {"quartering remainders of 2", Rounding::quarter, {{1, 2, 2, 0}, {2, 2, 2, 0}}, {4, 1}, {3, 1}},
      {"an exclusive's gate byte is data", Rounding::quarter, {{0x98, 3, 5, 0}}, {5}, {5}},
      {"control codes keep their byte 1 and leave the alternation alone", Rounding::halve,
       {{0xFC, 7, 0, 0}, {0xF5, 3, 0, 0}, {1, 1, 1, 0}}, {7, 3, 4}, {0, 0, 4}},
  };
  for (const Case& c : cases) {
    std::vector<zt::TimedEvent> events = zt::timed_events(c.stored);
    zt::scale_times(events, 5, c.rounding);
    std::vector<int> steps, gates;
    for (const zt::TimedEvent& e : events) {
      steps.push_back(e.step);
      gates.push_back(e.gate);
    }
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_EQ(gates, c.gates) << c.name;
  }
}

// The generated songs hold what the properties are meant to cover, and no
// more events than asked once their structure is played out.
TEST(SongGen, CoversEveryFeatureWithinItsSize) {
  std::vector<bool> steps(256), gates(256);
  int chords = 0, references = 0, deep_repeats = 0, exclusives = 0, comments = 0, r36 = 0, held = 0;
  for (int i = 0; i < SONGS; ++i) {
    zt::SongGenOptions o = structured(i);
    Bytes song = zt::generate_song(o);
    EXPECT_TRUE(song == zt::generate_song(o)) << "song " << i << " differs between two runs";
    std::vector<Bytes> tracks = zt::split_tracks(song);
    ASSERT_EQ(tracks.size(), static_cast<size_t>(o.tracks)) << i;
    r36 += song[486] == 0x24;
    for (int t = 0; t < o.busy_tracks; ++t) {
      std::vector<Event> ev = zt::track_events(tracks[t]);
      size_t played = zt::expand_structure(zt::timed_events(ev)).size();
      EXPECT_LE(played, static_cast<size_t>(o.events_per_track)) << "song " << i << " track " << t + 1;
      EXPECT_GE(played + 11, static_cast<size_t>(o.events_per_track)) << "song " << i << " track " << t + 1;
      int depth = 0;
      for (size_t k = 0; k < ev.size(); ++k) {
        uint8_t c = ev[k][0];
        if (c < 0x80) {
          steps[ev[k][1]] = gates[ev[k][2]] = true;
          chords += ev[k][1] == 0 && ev[k][2] > 0;
          held += ev[k][2] > ev[k][1] && ev[k][2] * 2 > 255;
        }
        references += c == 0xFC;
        if (c == 0xF9 && ++depth >= 2) ++deep_repeats;
        if (c == 0xF8) --depth;
        exclusives += c == 0x98 && k + 1 < ev.size() && ev[k + 1][0] == 0xF7;
        comments += c == 0xF6;
      }
    }
  }
  EXPECT_EQ(std::count(steps.begin(), steps.end(), true), 256);
  EXPECT_EQ(std::count(gates.begin(), gates.end(), true), 256);
  EXPECT_GT(r36, 0);
  EXPECT_LT(r36, SONGS);
  for (int n : {chords, references, deep_repeats, exclusives, comments, held}) EXPECT_GT(n, SONGS / 4);
}

// The three places where the converted timeline is meant to differ from the
// exact one. The generator steers around all three; these songs show that
// the comparison sees each, and that the conversion keeps them.
Timeline without_key(Timeline tl, uint8_t key) {
  std::erase_if(tl.sounds, [key](const zt::Sound& s) { return s.key == key; });
  return tl;
}

TEST(Property, IntendedDifferencesAreKeptAndSeen) {
  const Event FE = zt::END, F9 = {0xF9, 0, 0, 0}, F8 = {0xF8, 2, 0, 0};
  struct Case {
    const char* name;
    std::vector<Event> stored;
    bool rn;
    uint8_t key;       // the key whose sounds differ
    bool one_longer;   // true: exactly one tick longer at its end; false: otherwise different
  } cases[] = {
      // A chord note that follows a longer note piece by piece gets its
      // remaining gate plus one on its last piece.
      {"chord note beside a note of 600 ticks", {{60, 0, 30, 90}, {64, 60, 60, 90}, FE}, false, 60, true},
      {"chord note beside a note of 480 ticks", {{60, 0, 10, 90}, {64, 48, 48, 90}, FE}, false, 60, true},
      // A key struck again while it sounds: the continuation of the earlier,
      // held strike comes after the later strike has ended.
      {"key struck again while held", {{60, 10, 40, 90}, {60, 10, 5, 90}, {62, 100, 10, 90}, FE}, false, 60, false},
      // With -rn a held note is continued after the repeat end in stored
      // order, not inside each played repetition.
      {"held note across a repeat end, -rn", {F9, {61, 30, 5, 90}, {60, 10, 30, 90}, F8, {62, 50, 5, 90}, FE}, true, 60,
       false},
  };
  Converter conv;
  const Timebase tb = MULTIPLES_OF_48[8];  // 480
  for (const Case& c : cases) {
    Bytes in_track = zt::track(c.stored);
    Bytes song = zt::song({in_track});
    Bytes out = conv.run(song, false, tb, c.rn, c.name);
    ASSERT_FALSE(out.empty()) << c.name;
    std::vector<Bytes> tracks = zt::split_tracks(out);
    ASSERT_EQ(tracks.size(), 1u) << c.name;
    Timeline got = zt::track_timeline(tracks[0]);
    Timeline exact = zt::track_timeline(in_track, tb.mul);
    expect_same_music(without_key(got, c.key), without_key(exact, c.key), c.name);
    if (c.one_longer) {
      for (zt::Sound& s : exact.sounds) {
        if (s.key == c.key) ++s.end;
      }
      expect_same_music(got, exact, c.name);
    } else {
      EXPECT_FALSE(got.sounds == exact.sounds) << c.name;
    }
    if (c.rn) {
      // The same song without -rn is converted exactly.
      Bytes plain = conv.run(song, false, tb, false, c.name);
      ASSERT_FALSE(plain.empty()) << c.name;
      expect_same_music(zt::track_timeline(zt::split_tracks(plain)[0]), exact, std::string(c.name) + " without -rn");
    }
  }
}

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
