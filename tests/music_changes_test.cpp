// How the music changes at each timebase, measured with the timeline player on
// small songs: the figures that the README and the manual page quote. Each test
// prints what it measured and checks it against the rule that causes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/phrases.h"
#include "support/run.h"
#include "support/songs.h"
#include "support/rounding.h"
#include "support/timebases.h"

namespace {

using zt::Bytes;
using zt::Event;
using zt::Rounding;
using zt::Timeline;

// A timebase of the command line with the rounding its products take.
struct Timebase {
  int value;
  const char* option;
  int mul;
  Rounding rounding;
};

Timebase with_rounding(const zt::TimebaseOption& tb) {
  Rounding r = tb.divisor == 2 ? Rounding::halve : tb.divisor == 4 ? Rounding::quarter : Rounding::none;
  return {tb.ticks, tb.option, tb.mul, r};
}

const std::vector<Timebase> TIMEBASES = [] {
  std::vector<Timebase> all;
  for (const zt::TimebaseOption& tb : zt::TIMEBASES) all.push_back(with_rounding(tb));
  return all;
}();

const Timebase& timebase(int value) {
  for (const Timebase& tb : TIMEBASES) {
    if (tb.value == value) return tb;
  }
  return TIMEBASES[1];
}

// The one track of a song holding `events`, converted at `tb` (with -rn if asked).
Bytes convert(const Bytes& track, const Timebase& tb, bool rn = false) {
  zt::TempDir dir;
  zt::write_file(dir / "in.RCP", zt::song({track}));
  std::vector<std::string> args{tb.option};
  if (rn) args.push_back("-rn");
  args.push_back(dir / "in");
  args.push_back(dir / "out");
  zt::RunResult r = zt::run_in_process(args, dir.path);
  EXPECT_EQ(r.status, 0) << tb.value;
  std::vector<Bytes> tracks = zt::split_tracks(zt::read_file(dir / "out.RCP"));
  EXPECT_EQ(tracks.size(), 1u) << tb.value;
  return tracks.empty() ? Bytes() : tracks[0];
}

// Ticks of the new timebase as a decimal: `scaled` holds them times 48.
std::string ticks(int64_t scaled) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f", static_cast<double>(scaled) / 48.0);
  return text;
}

// 48 x converted time - T x time at 48, for every start, end and cue.
struct Deviations {
  int64_t start_min = 0, start_max = 0, end_min = 0, end_max = 0, cue_min = 0, cue_max = 0;
};

Deviations deviations(const Timeline& got, const Timeline& exact48, int t) {
  Deviations d;
  EXPECT_EQ(got.sounds.size(), exact48.sounds.size());
  EXPECT_EQ(got.cues.size(), exact48.cues.size());
  for (size_t k = 0; k < std::min(got.sounds.size(), exact48.sounds.size()); ++k) {
    int64_t ds = 48 * got.sounds[k].start - t * exact48.sounds[k].start;
    int64_t de = 48 * got.sounds[k].end - t * exact48.sounds[k].end;
    d.start_min = std::min(d.start_min, ds), d.start_max = std::max(d.start_max, ds);
    d.end_min = std::min(d.end_min, de), d.end_max = std::max(d.end_max, de);
  }
  for (size_t k = 0; k < std::min(got.cues.size(), exact48.cues.size()); ++k) {
    int64_t dc = 48 * got.cues[k].time - t * exact48.cues[k].time;
    d.cue_min = std::min(d.cue_min, dc), d.cue_max = std::max(d.cue_max, dc);
  }
  return d;
}

TEST(MusicChanges, MultiplesOf48KeepEveryTimeAnd120StaysWithinOneAndAHalfTicks) {
  const Bytes track = zt::track(zt::hand_played(64));
  const Timeline exact48 = zt::track_timeline(track);
  for (const Timebase& tb : TIMEBASES) {
    if (tb.value == 60) continue;
    Deviations d = deviations(zt::track_timeline(convert(track, tb)), exact48, tb.value);
    std::printf("hand-played phrase at %3d: %zu sounds, starts %s..%s, ends %s..%s, cues %s..%s ticks\n", tb.value,
                exact48.sounds.size(), ticks(d.start_min).c_str(), ticks(d.start_max).c_str(),
                ticks(d.end_min).c_str(), ticks(d.end_max).c_str(), ticks(d.cue_min).c_str(),
                ticks(d.cue_max).c_str());
    if (tb.value % 48 == 0) {
      EXPECT_EQ(d.start_min | d.start_max | d.end_min | d.end_max | d.cue_min | d.cue_max, 0) << tb.value;
    } else {
      // Starts and cues up to 1.5 ticks late, never early; ends 1.5 early to 3 late.
      EXPECT_GE(d.start_min, 0);
      EXPECT_LE(d.start_max, 72);
      EXPECT_GE(d.cue_min, 0);
      EXPECT_LE(d.cue_max, 72);
      EXPECT_GE(d.end_min, -72);
      EXPECT_LE(d.end_max, 144);
      EXPECT_GT(d.start_max, 0) << "the phrase has odd steps, so some start is late";
    }
  }
}

// At 60 a step s becomes 5s/4 ticks: a remainder of 3 rounds up by 1.25 ticks,
// one of 1 down by 0.25, and neither is paid back.
int64_t step_error_at_60(int s) {
  switch ((5 * s) % 4) {
    case 3: return 60;   // +1.25 ticks, times 48
    case 1: return -12;  // -0.25
    default: return 0;   // remainders 0 and 2 (2 alternates +1.5 and -1.5; avoided here)
  }
}

TEST(MusicChanges, At60StepsWithRemaindersDriftAndAreNeverPaidBack) {
  const Timebase& t60 = timebase(60);
  for (int s : {1, 3, 4, 7, 23, 25}) {
    const Bytes track = zt::track({{60, static_cast<uint8_t>(s), 1, 90}, {62, 24, 10, 90}, zt::END});
    Timeline got = zt::track_timeline(convert(track, t60));
    ASSERT_EQ(got.sounds.size(), 2u);
    int64_t off = 48 * got.sounds[1].start - 60 * s;
    std::printf("at 60, a step of %2d (exact %.2f ticks) is written as %lld: %s ticks\n", s, 60.0 * s / 48,
                static_cast<long long>(got.sounds[1].start), ticks(off).c_str());
    EXPECT_EQ(off, step_error_at_60(s)) << s;
  }
  // Eighth notes played by hand: every pair of 23 and 25 ticks comes 1 tick late.
  const Bytes track = zt::track(zt::hand_played(200));
  const Timeline exact48 = zt::track_timeline(track);
  const Timeline got = zt::track_timeline(convert(track, t60));
  ASSERT_EQ(got.sounds.size(), exact48.sounds.size());
  int64_t expected = 0;
  std::vector<zt::TimedEvent> played = zt::timed_events(zt::track_events(track));
  size_t note = 0;
  for (const zt::TimedEvent& e : played) {
    if (e.ev[0] < 0x80) {
      ASSERT_LT(note, got.sounds.size());
      EXPECT_EQ(48 * got.sounds[note].start - 60 * exact48.sounds[note].start, expected) << "note " << note;
      ++note;
    }
    if (e.ev[0] < 0xF5) expected += step_error_at_60(e.step);
  }
  const zt::Sound& last = got.sounds.back();
  int64_t drift = 48 * last.start - 60 * exact48.sounds.back().start;
  std::printf("at 60, after %zu hand-played eighth notes (%lld quarter notes) the last one starts %s ticks late "
              "(%.2f quarter notes)\n",
              got.sounds.size(), static_cast<long long>(exact48.sounds.back().start / 48), ticks(drift).c_str(),
              drift / 48.0 / 60.0);
  EXPECT_GT(drift, 0);
}

// A chord note (step 0) beside a longer note waits while the longer one is
// written piece by piece; its last piece gets the rest of its gate plus one.
TEST(MusicChanges, AChordNoteBesideALongerSplitNoteSoundsOneTickLonger) {
  const Bytes track = zt::track(zt::chord_beside_quarter_note());
  int lengthened = 0;
  for (const Timebase& tb : TIMEBASES) {
    Timeline got = zt::track_timeline(convert(track, tb));
    Timeline want = zt::track_timeline(track, tb.mul, tb.rounding);
    ASSERT_EQ(got.sounds.size(), want.sounds.size()) << tb.value;
    int longer = 0;
    for (size_t k = 0; k < got.sounds.size(); ++k) {
      EXPECT_EQ(got.sounds[k].start, want.sounds[k].start) << tb.value;
      int64_t extra = got.sounds[k].end - want.sounds[k].end;
      EXPECT_TRUE(extra == 0 || (extra == 1 && got.sounds[k].key == 60)) << tb.value << " key " << +got.sounds[k].key;
      longer += extra != 0;
    }
    lengthened += longer;
    std::printf("chord note of gate 30 beside a quarter note at %3d: sounds %lld ticks (%lld intended)\n", tb.value,
                static_cast<long long>(got.sounds[0].end - got.sounds[0].start),
                static_cast<long long>(want.sounds[0].end - want.sounds[0].start));
  }
  EXPECT_GT(lengthened, 0) << "no timebase lengthens the chord note";
}

std::string sounds_of(const Timeline& tl, uint8_t key) {
  std::string s;
  for (const zt::Sound& n : tl.sounds) {
    if (n.key == key) s += "[" + std::to_string(n.start) + "," + std::to_string(n.end) + ") ";
  }
  return s;
}

// With -rn the brackets and references stay, and the pieces of a long note are
// written in stored order: a note that sounds across a repeat end or into a
// referenced measure is continued where it is stored, not where it is played.
TEST(MusicChanges, WithRnANoteAcrossARepeatOrAReferenceChanges) {
  for (const zt::AcrossStructure& c : zt::notes_across_structure()) {
    const Bytes track = zt::track(c.stored);
    for (int value : {96, 480}) {
      const Timebase& tb = timebase(value);
      Timeline exact = zt::track_timeline(track, tb.mul);
      Timeline expanded = zt::track_timeline(convert(track, tb));
      Timeline kept = zt::track_timeline(convert(track, tb, true));
      EXPECT_EQ(expanded.sounds, exact.sounds) << c.name << " at " << value;
      std::printf("%s at %d: intended %s, without -rn %s, with -rn %s\n", c.name, value,
                  sounds_of(exact, 60).c_str(), sounds_of(expanded, 60).c_str(), sounds_of(kept, 60).c_str());
      // Nothing is split at 96, so -rn changes nothing there; at 480 it does.
      if (value == 96) {
        EXPECT_EQ(kept.sounds, exact.sounds) << c.name;
      } else {
        EXPECT_NE(kept.sounds, exact.sounds) << c.name;
      }
    }
  }
}

}  // namespace
