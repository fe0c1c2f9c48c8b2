#include "timeline/compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/passes.h"
#include "support/songs.h"
#include "timeline/report.h"

namespace {

using zanto::NotePair;
using zanto::Sound;
using zanto::Timeline;

Timeline notes(std::initializer_list<Sound> sounds) {
  Timeline tl;
  tl.sounds = sounds;
  return tl;
}

// Equal counts of a key pair in order, however far the track has drifted:
// here each converted note lies nearer to the input's next one.
TEST(Compare, NotesOfAKeyPairInOrderThroughADrift) {
  Timeline in = notes({{0, 10, 60}, {10, 20, 60}, {20, 30, 60}, {30, 40, 60}});
  Timeline out = notes({{0, 10, 60}, {17, 27, 60}, {34, 44, 60}, {51, 61, 60}});
  zanto::TrackComparison c = zanto::compare_track(1, in, out, 48);
  ASSERT_EQ(c.pairs.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(c.pairs[k].input, k);
    EXPECT_EQ(c.pairs[k].converted, k);
  }
  EXPECT_EQ(c.start.min, 0);
  EXPECT_EQ(c.start.max, 21 * zanto::PER_TICK);
  EXPECT_EQ(c.unpaired, 0);
}

// A note is left without a match only where the other side has no note of
// its key and velocity left: as many as one side holds more, chosen so that
// the others keep the track's shift; other keys are not disturbed.
TEST(Compare, ANoteWithoutAMatchIsCountedAndTheRestStillPair) {
  struct Case {
    const char* name;
    Timeline in, out;
    std::vector<NotePair> pairs;
    int unpaired;
    int64_t start_max;
  } cases[] = {
      {"a converted note struck again after its end",
       notes({{0, 100, 60}, {200, 300, 60}}), notes({{0, 50, 60}, {60, 100, 60}, {200, 300, 60}}),
       {{0, 0}, {1, 2}, {-1, 1}}, 1, 0},
      {"an input note lost", notes({{0, 10, 60}, {100, 110, 60}, {200, 210, 60}, {50, 60, 62}}),
       notes({{0, 10, 60}, {200, 210, 60}, {50, 60, 62}}), {{0, 0}, {1, -1}, {2, 1}, {3, 2}}, 1, 0},
      {"as many notes, one lost and one struck again later: they pair in order",
       notes({{0, 10, 60}, {100, 110, 60}, {200, 210, 60}, {300, 310, 60}}),
       notes({{0, 10, 60}, {200, 210, 60}, {300, 310, 60}, {350, 360, 60}}),
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, 100 * zanto::PER_TICK},
      // Key 62 shows the track 40 ticks late by the time key 60 sounds again.
      {"a lost note chosen by the shift of the other keys",
       notes({{0, 10, 60}, {100, 110, 60}, {140, 150, 60}, {90, 95, 62}}),
       notes({{0, 10, 60}, {180, 190, 60}, {130, 135, 62}}), {{0, 0}, {1, -1}, {2, 1}, {3, 2}}, 1,
       40 * zanto::PER_TICK},
      {"velocities apart: a note pairs with its own velocity",
       notes({{0, 10, 60, 80}, {100, 110, 60, 80}, {110, 120, 60, 32}}),
       notes({{0, 10, 60, 80}, {110, 120, 60, 32}, {226, 236, 60, 80}}), {{0, 0}, {1, 2}, {2, 1}}, 0,
       126 * zanto::PER_TICK},
  };
  for (const Case& c : cases) {
    zanto::TrackComparison got = zanto::compare_track(1, c.in, c.out, 48);
    ASSERT_EQ(got.pairs.size(), c.pairs.size()) << c.name;
    for (size_t k = 0; k < c.pairs.size(); ++k) {
      EXPECT_EQ(got.pairs[k].input, c.pairs[k].input) << c.name << " " << k;
      EXPECT_EQ(got.pairs[k].converted, c.pairs[k].converted) << c.name << " " << k;
    }
    EXPECT_EQ(got.unpaired, c.unpaired) << c.name;
    EXPECT_EQ(got.unpaired_notes, c.unpaired) << c.name;
    EXPECT_EQ(got.start.max, c.start_max) << c.name;
  }
}

// Input times count T/48 each: at 60 a note of 48 ticks from 4 should lie at
// 5..65, and one tick of difference in length is the threshold.
TEST(Compare, ShiftsAndLengthsAtTheNewTimebase) {
  Timeline in = notes({{4, 52, 60}, {4, 52, 61}, {4, 52, 62}, {4, 52, 63}});
  in.cues = {{4, 0xE2}, {8, 0xE7}};
  Timeline out = notes({{5, 65, 60}, {6, 67, 61}, {5, 64, 62}, {5, 66, 63}});
  out.cues = {{4, 0xE2}, {12, 0xE7}};
  zanto::TrackComparison c = zanto::compare_track(1, in, out, 60);
  EXPECT_EQ(c.start.min, -48);   // the first command, one tick early
  EXPECT_EQ(c.start.max, 96);    // the second, two late
  EXPECT_EQ(c.end.min, -48);
  EXPECT_EQ(c.end.max, 96);
  EXPECT_EQ(c.longer, 2);   // by 1 and by 1
  EXPECT_EQ(c.shorter, 1);  // by 1
}

// Two songs of an empty track and a track of the given events, and the song
// line of their report at 60.
struct Judged {
  zanto::SongComparison song;
  std::string last_line;
};
Judged judge(std::vector<zt::Event> a, std::vector<zt::Event> b) {
  a.push_back(zt::END);
  b.push_back(zt::END);
  Judged j;
  j.song = zanto::compare_songs(zt::song({zt::track({zt::END}), zt::track(a)}),
                                zt::song({zt::track({zt::END}), zt::track(b)}), 60);
  std::string text = zanto::report_text(j.song);
  size_t at = text.rfind('\n', text.size() - 2);
  j.last_line = text.substr(at == std::string::npos ? 0 : at + 1);
  return j;
}

// The verdict and the song's line take the worst of every start, every end
// and the notes without a match: a start shift past 1.5 ticks or an end shift
// past 3 can only come from errors that add up, and is told where it is first
// heard.
TEST(Compare, VerdictOfASong) {
  const zt::Event bar = zt::BAR;
  struct Case {
    const char* name;
    Judged j;
    zanto::Verdict verdict;
    int64_t max_shift;
    int track;
    int unpaired;
    const char* line;
  } cases[] = {
      {"the same times", judge({{60, 4, 4, 1}, {61, 4, 4, 1}}, {{60, 5, 5, 1}, {61, 5, 5, 1}}), zanto::Verdict::exact,
       0, 0, 0, "song: exact\n"},
      {"a start 1.5 ticks late", judge({{60, 2, 4, 1}, {61, 2, 4, 1}}, {{60, 4, 5, 1}, {61, 2, 5, 1}}),
       zanto::Verdict::bounded, 72, 2, 0, "song: within 1.5 ticks (21.1 ms at 71 BPM)\n"},
      {"an end 3 ticks early", judge({{60, 4, 4, 1}, {61, 4, 4, 1}}, {{60, 5, 2, 1}, {61, 5, 5, 1}}),
       zanto::Verdict::bounded, -144, 2, 0, "song: within 3 ticks (42.3 ms at 71 BPM)\n"},
      {"a start 2.25 ticks late, in the second beat of measure 2",
       judge({{60, 48, 4, 1}, bar, {61, 51, 4, 1}, {62, 3, 4, 1}},
             {{60, 60, 5, 1}, bar, {61, 66, 5, 1}, {62, 3, 5, 1}}),
       zanto::Verdict::drifts, 108, 2, 0,
       "song: 1 note that sounds at another time, up to 2.25 ticks late (0.04 quarter notes, 31.7 ms at 71 BPM) in "
       "track 2; first heard at measure 2, beat 2 of track 2\n"},
      {"only ends 3.25 ticks early", judge({{60, 4, 4, 1}, {61, 4, 9, 1}}, {{60, 5, 5, 1}, {61, 5, 8, 1}}),
       zanto::Verdict::drifts, -156, 2, 0,
       "song: 1 note that sounds at another time, ending up to 3.25 ticks early (0.05 quarter notes, 45.8 ms at 71 "
       "BPM) in track 2; first heard at measure 1, beat 1 of track 2\n"},
      {"a note struck again after it ended, all else exact", judge({{60, 8, 4, 1}}, {{60, 5, 5, 1}, {60, 5, 3, 1}}),
       zanto::Verdict::changed, 0, 0, 1, "song: changed: 1 note added (measure 1, beat 1, key C4)\n"},
      {"a note of another velocity, the rest within 1.25 ticks",
       judge({{60, 3, 3, 1}, {61, 4, 4, 1}}, {{60, 5, 5, 1}, {61, 5, 5, 2}}), zanto::Verdict::changed, 60, 2, 2,
       "song: changed: 1 note added, 1 note missing (measure 1, beat 1, key C#4)\n"},
      {"a drift and a note without a match",
       judge({{60, 3, 4, 1}, {61, 3, 4, 1}, {62, 4, 4, 1}}, {{60, 6, 5, 1}, {61, 5, 5, 1}, {63, 5, 5, 1}}),
       zanto::Verdict::changed, 108, 2, 2,
       "song: changed: 1 note added, 1 note missing, 1 note that sounds at another time (measure 1, beat 1, key "
       "C#4)\n"},
      // The tempo where the largest shift sounds: the header's 71 BPM, or a
      // tempo change (rate 128: twice the header's) before it, not one after it.
      {"a start 1.5 ticks late after a tempo change",
       judge({{0xE7, 0, 128, 0}, {60, 2, 4, 1}, {61, 2, 4, 1}}, {{0xE7, 0, 128, 0}, {60, 4, 5, 1}, {61, 2, 5, 1}}),
       zanto::Verdict::bounded, 72, 2, 0, "song: within 1.5 ticks (10.6 ms at 142 BPM)\n"},
      {"a start 1.5 ticks late before a tempo change",
       judge({{60, 2, 4, 1}, {61, 2, 4, 1}, {0xE7, 4, 128, 0}}, {{60, 4, 5, 1}, {61, 1, 5, 1}, {0xE7, 5, 128, 0}}),
       zanto::Verdict::bounded, 72, 2, 0, "song: within 1.5 ticks (21.1 ms at 71 BPM)\n"},
      {"a command more", judge({{0xE2, 4, 1, 0}}, {{0xE2, 5, 1, 0}, {0xE2, 0, 2, 0}}), zanto::Verdict::bounded, 0, 0, 1,
       "song: 1 other event without a match; the others exact\n"},
  };
  for (const Case& c : cases) {
    const zanto::SongComparison& s = c.j.song;
    EXPECT_EQ(s.verdict, c.verdict) << c.name;
    EXPECT_EQ(s.max_shift, c.max_shift) << c.name;
    EXPECT_EQ(s.max_shift_track, c.track) << c.name;
    EXPECT_EQ(s.unpaired, c.unpaired) << c.name;
    EXPECT_EQ(c.j.last_line, c.line) << c.name;
    ASSERT_EQ(s.tracks.size(), 1u) << c.name << ": the empty track 1 is left out";
    EXPECT_EQ(s.tracks[0].track, 2) << c.name;
  }
}

// Quarter notes round to the nearest at two places, or at as many more as
// show a shift that is not 0; no shift but 0 reads as 0 and every one keeps
// its sign.
TEST(Compare, QuarterNotes) {
  struct Case {
    int64_t shift;
    int timebase;
    const char* text;
  } cases[] = {
      {0, 60, "+0"},          {-12, 60, "-0.004"},      {19 * 48 + 24, 60, "+0.33"}, {100 * 48 + 12, 60, "+1.67"},
      {-72, 60, "-0.03"},     {72, 120, "+0.01"},       {1, 480, "+0.00004"},     {-2359 * 48, 480, "-4.91"},
      {480 * 48, 480, "+1.00"}, {-24, 480, "-0.001"},
  };
  for (const Case& c : cases) EXPECT_EQ(zanto::quarters_text(c.shift, c.timebase), c.text) << c.shift;
  EXPECT_EQ(zanto::quarters_text(126 * 48 + 12, 60, false), "2.10");
}

TEST(Compare, TicksAsDecimals) {
  struct Case {
    int64_t v;
    const char* plain;
    const char* sign;
  } cases[] = {{0, "0", "+0"},          {12, "0.25", "+0.25"}, {-12, "-0.25", "-0.25"},      {72, "1.5", "+1.5"},
               {4812, "100.25", "+100.25"}, {-144, "-3", "-3"},  {1, "0.0208", "+0.0208"}, {-1, "-0.0208", "-0.0208"}};
  for (const Case& c : cases) {
    EXPECT_EQ(zanto::tick_text(c.v, false), c.plain) << c.v;
    EXPECT_EQ(zanto::tick_text(c.v, true), c.sign) << c.v;
  }
}

// Every value of a long song, and the far ends, read as the C library prints
// the number to four places with the trailing zeros dropped.
TEST(Compare, TicksAsDecimalsAsPrinted) {
  auto printed = [](int64_t v, bool sign) {
    char text[64];
    int n = std::snprintf(text, sizeof text, sign ? "%+.4f" : "%.4f", static_cast<double>(v) / 48);
    while (text[n - 1] == '0') --n;
    if (text[n - 1] == '.') --n;
    return std::string(text, static_cast<size_t>(n));
  };
  std::vector<int64_t> values;
  for (int64_t v = -48 * 5000; v <= 48 * 5000; ++v) values.push_back(v);
  for (int64_t v : {INT64_C(48) * 1000000000 + 47, INT64_C(-48) * 1000000000 - 1, INT64_C(1) << 40}) {
    values.push_back(v);
  }
  for (int64_t v : values) {
    if (v == 0) continue;
    ASSERT_EQ(zanto::tick_text(v, false), printed(v, false)) << v;
    ASSERT_EQ(zanto::tick_text(v, true), printed(v, true)) << v;
  }
}

// Tracks are framed as the conversion frames them.
TEST(Compare, SongTracks) {
  const zt::Bytes one = zt::track({{60, 4, 4, 1}, zt::END}), two = zt::track({zt::END});
  struct Case {
    const char* name;
    zt::Bytes song;
    size_t tracks;
  } cases[] = {
      {"a song that ends at a track boundary", zt::song({one, two}), 2},
      {"18 declared: a 19th track is not read", zt::song(std::vector<zt::Bytes>(19, one)), 18},
      {"36 declared", zt::song(std::vector<zt::Bytes>(36, one), 0x24), 36},
      {"a track cut short is left out", zt::concat({zt::song({one}), zt::Bytes(one.begin(), one.end() - 4)}), 1},
      {"a header cut short", zt::Bytes(100, 0), 0},
  };
  for (const Case& c : cases) {
    auto got = zanto::song_tracks(c.song);
    EXPECT_EQ(got.size(), c.tracks) << c.name;
    if (!got.empty()) {
      EXPECT_EQ(zt::Bytes(got[0].begin(), got[0].end()), one) << c.name;
    }
  }
}

// A comparison plays out no more events than its budget: exactly as many
// as the songs play compares them, one fewer compares nothing and says so,
// however the events come (repeats, same-measure references, both, or more
// tracks), and without playing the rest.
TEST(Compare, PlayedEventsWithinTheBudget) {
  const zt::Event n = {60, 4, 4, 1}, bar = zt::BAR;
  const std::vector<zt::Event> measure = {n, {62, 4, 4, 1}, bar};
  struct Case {
    const char* name;
    std::vector<zt::Bytes> tracks;
  } cases[] = {
      {"nested repeats", {zt::track(zt::cat({zt::times(3, zt::REPEAT_START), {n}, zt::times(3, zt::repeat_end(9)),
                                              {zt::END}}))}},
      {"same-measure references", {zt::track(zt::cat({measure, zt::times(40, zt::same_measure(0)), {zt::END}}))}},
      {"references in a repeat", {zt::track(zt::cat({measure, {zt::REPEAT_START}, zt::times(5, zt::same_measure(0)),
                                                       {zt::repeat_end(30), zt::END}}))}},
      {"a reference in the middle of a measure",
       {zt::track(zt::cat({measure, {n, zt::same_measure(0), zt::REPEAT_START, n, zt::repeat_end(50), zt::END}}))}},
      {"two tracks", {zt::track(zt::cat({{zt::REPEAT_START, n}, {zt::repeat_end(100), zt::END}})),
                      zt::track(zt::cat({{zt::REPEAT_START, n, n}, {zt::repeat_end(70), zt::END}}))}},
  };
  for (const Case& c : cases) {
    const zt::Bytes song = zt::song(c.tracks);
    size_t played = 0;
    for (const auto& t : zanto::song_tracks(song)) {
      played += zanto::expand_structure(zanto::timed_events(zanto::track_events(t))).size();
    }
    // The song against itself: both sides play as many.
    const zanto::SongComparison all = zanto::compare_songs(song, song, 48, 48, 2 * played);
    EXPECT_EQ(all.verdict, zanto::Verdict::exact) << c.name;
    EXPECT_EQ(all.tracks.size(), c.tracks.size()) << c.name;
    const zanto::SongComparison over = zanto::compare_songs(song, song, 48, 48, 2 * played - 1);
    EXPECT_EQ(over.verdict, zanto::Verdict::unchecked) << c.name;
    EXPECT_TRUE(over.tracks.empty()) << c.name;
    const std::string limit = std::to_string(2 * played - 1);
    EXPECT_EQ(zanto::report_text(over),
              "song: too large to compare: its repeats and same-measure references play out to more than " + limit +
                  " events\n")
        << c.name;
    const std::string unchecked =
        "{\"timebase\": 48, \"tracks\": [], \"verdict\": \"unchecked\", \"max_shift\": 0, "
        "\"max_shift_track\": null, \"max_shift_ms\": 0, \"max_shift_bpm\": null, \"input_timebase\": 48, \"moved\": 0, \"unpaired\": 0, "
        "\"first_heard\": null, \"added\": 0, \"missing\": 0, \"too_large\": true, \"summary\": \"\", "
        "\"changes\": []}\n";
    EXPECT_EQ(zanto::report_json(over), unchecked) << c.name;
    // Written as it is compared, no track's part comes before the budget is known to be enough.
    zanto::ReportOut notes;
    EXPECT_EQ(zanto::compare_writing_notes(notes, song, song, 48, 48, nullptr, 2 * played - 1).verdict,
              zanto::Verdict::unchecked) << c.name;
    EXPECT_EQ(notes.text, unchecked) << c.name;
  }
  // The default budget: a fixed part, and twice the events both songs store.
  const zt::Bytes song = zt::song({zt::track({n, zt::END})});
  EXPECT_EQ(zanto::compare_songs(song, song, 48, 48).budget, zanto::PLAYED_EVENTS_BASE + 2 * (2 * song.size() / 4));
}

}  // namespace
