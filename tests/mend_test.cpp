// --mend: the converted song sounds as the input where the old tool's rules
// would change it, and is the old tool's byte for byte everywhere else.
// Songs made by the generator with keys struck again while they sound, and
// with -rn notes across repeat ends and same-measure events, at every
// timebase, judged by the project's own player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/phrases.h"
#include "support/rounding.h"
#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"
#include "support/timebases.h"
#include "timeline/compare.h"
#include "timeline/report.h"
#include "zanto.h"

namespace {

using zt::Bytes;

Bytes convert(const Bytes& song, int timebase, bool rn, bool mend) {
  zanto::Request request;
  request.song = zanto::SongBytes{song.data(), song.size(), zanto::SongBytes::Problem::none};
  request.timebase = timebase;
  request.keep_repeats = rn;
  request.mend = mend;
  zanto::name_song(request, nullptr, 0);
  const zanto::Conversion done = zanto::convert(request);
  EXPECT_TRUE(zanto::converted(done)) << timebase;
  return Bytes(done.song.data, done.song.data + done.song.size);
}

// Heard as the input: nothing added, missing or moved beyond the rounding
// of the timebase (none at all at a whole multiple of 48).
bool sounds_as_input(const zanto::SongComparison& c) { return c.changes.empty() && c.moved_cues == 0; }

// Every track of `converted` plays as the input's track scaled to `tb`, with
// the roundings of 60 and 120 as the rule gives them (with -rn in the stored
// order where a track kept its brackets, in the played order where they
// were written out).
bool plays_as_scaled(const Bytes& input, const Bytes& converted, const zt::TimebaseOption& tb, bool rn) {
  const zt::Rounding r = tb.divisor == 2 ? zt::Rounding::halve : tb.divisor == 4 ? zt::Rounding::quarter
                                                                               : zt::Rounding::none;
  const std::vector<Bytes> in = zt::split_tracks(input), out = zt::split_tracks(converted);
  if (in.size() != out.size()) return false;
  for (size_t t = 0; t < in.size(); ++t) {
    const zanto::Timeline got = zanto::track_timeline(out[t]);
    bool same = false;
    for (bool stored_order : {rn, false}) {
      const zanto::Timeline want = zt::track_timeline(in[t], tb.mul, r, stored_order);
      same = same || (got.sounds == want.sounds && got.cues == want.cues);
    }
    if (!same) return false;
  }
  return true;
}

zt::SongGenOptions overlapping(uint32_t seed, bool structure) {
  zt::SongGenOptions o;
  o.seed = seed;
  o.busy_tracks = 3;
  o.events_per_track = 120;
  o.steer = false;  // keys struck again while they sound, chord notes that wait on split notes
  o.long_gate_percent = 40;
  o.same_measure = structure;
  o.repeats = structure;
  return o;
}

TEST(Mend, GeneratedSongsSoundAsTheInputAtEveryTimebase) {
  for (bool rn : {false, true}) {
    for (const zt::TimebaseOption& tb : zt::TIMEBASES) {
      int differ_without = 0;
      for (uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes song = zt::generate_song(overlapping(seed, rn));
        const std::string what = std::string(tb.option) + (rn ? " -rn" : "") + " seed " + std::to_string(seed);
        const Bytes mended = convert(song, tb.ticks, rn, true);
        EXPECT_TRUE(plays_as_scaled(song, mended, tb, rn))
            << what << "\n" << zanto::report_text(zanto::compare_songs(song, mended, tb.ticks));
        differ_without += !plays_as_scaled(song, convert(song, tb.ticks, rn, false), tb, rn);
      }
      // The songs are ones the old tool's rules change.
      EXPECT_GT(differ_without, 0) << tb.option << (rn ? " -rn" : "");
    }
  }
}

// Small songs the generated ones met only rarely, at every timebase: a
// chord of one key (the chord note's later pieces are no new strike), and a
// key struck again while its first strike waits as a chord note.
TEST(Mend, KeysStruckAtOneMoment) {
  const std::vector<std::vector<zt::Event>> tracks = {
      {{5, 0, 34, 35}, {5, 48, 69, 72}, {7, 48, 10, 1}, zt::END},
      {{5, 0, 120, 35}, {9, 0, 40, 2}, {5, 24, 30, 72}, {7, 96, 10, 1}, zt::END},
  };
  for (const std::vector<zt::Event>& events : tracks) {
    const Bytes song = zt::song({zt::track(events)});
    for (const zt::TimebaseOption& tb : zt::TIMEBASES) {
      EXPECT_TRUE(plays_as_scaled(song, convert(song, tb.ticks, false, true), tb, false))
          << tb.option << " " << zt::hex(zt::events_bytes(events));
    }
  }
}

// A song that needs no mending is the same bytes with --mend or without.
TEST(Mend, ASongThatNeedsNoneIsTheSameBytes) {
  for (bool rn : {false, true}) {
    for (const zt::TimebaseOption& tb : zt::TIMEBASES) {
      for (uint32_t seed = 1; seed <= 4; ++seed) {
        zt::SongGenOptions o;
        o.seed = seed;
        o.busy_tracks = 3;
        o.events_per_track = 150;
        const Bytes song = zt::generate_song(o);
        const Bytes plain = convert(song, tb.ticks, rn, false);
        if (!sounds_as_input(zanto::compare_songs(song, plain, tb.ticks))) continue;  // needs mending
        EXPECT_EQ(convert(song, tb.ticks, rn, true), plain) << tb.option << (rn ? " -rn" : "") << " seed " << seed;
      }
    }
  }
}

// The report's kinds of change, each from a small song: the converted song
// (by the program, or as given) against its input. The song's line is never
// better than its worst change.
TEST(Mend, TheReportNamesWhatIsHeard) {
  const Bytes restruck = zt::song({zt::track({{35, 24, 240, 73}, {35, 24, 30, 41}, {40, 12, 6, 64}, {41, 12, 6, 64},
                                              {42, 12, 6, 64}, {43, 12, 6, 64}, zt::END})});
  const Bytes chord = zt::song({zt::track({{60, 0, 10, 64}, {64, 48, 48, 64}, zt::END})});
  const Bytes across = zt::song({zt::track(zt::notes_across_structure()[0].stored)});
  const Bytes twice = zt::song({zt::track({{60, 8, 4, 1}, {60, 8, 4, 1}, zt::END})});
  const Bytes once_at_96 = zt::song({zt::track({{60, 16, 24, 1}, {60, 16, 0, 1}, zt::END})});
  const Bytes two = zt::song({zt::track({{61, 4, 4, 1}, {60, 4, 4, 1}, zt::END})});
  const Bytes later_at_96 = zt::song({zt::track({{61, 10, 8, 1}, {60, 8, 8, 1}, zt::END})});
  struct Case {
    const char* name;
    Bytes input, converted;
    int timebase;
    const char* kind;   // of the first change; "" for none
    const char* cause;
    const char* line;   // the song's line, or its start
  } cases[] = {
      {"a key struck again while it sounds", restruck, convert(restruck, 480, false, false), 480, "added",
       "restruck", "song: changed: 1 note added (measure 1, beat 2, key B1: struck again while it sounds)\n"},
      {"a chord note one tick longer", chord, convert(chord, 480, false, false), 480, "ends", "chord",
       "song: 1 note that sounds at another time, ending up to 1 ticks late (0.002 quarter notes, 1.8 ms at 71 BPM) in "
       "track 1; "
       "first heard at measure 1, beat 1 of track 1\n"},
      {"a note across a repeat end with -rn", across, convert(across, 480, true, false), 480, "ends", "structure",
       "song: 1 note that sounds at another time, ending up to"},
      {"a strike missing", twice, once_at_96, 96, "missing", "unknown",
       "song: changed: 1 note missing, 1 note that sounds at another time (measure 1, beat 1, key C4)\n"},
      {"a note moved", two, later_at_96, 96, "starts", "unknown", "song: 1 note that sounds at another time, up to 2 ticks late"},
      {"nothing changed", two, convert(two, 96, false, false), 96, "", "", "song: exact\n"},
  };
  for (const Case& c : cases) {
    const zanto::SongComparison song = zanto::compare_songs(c.input, c.converted, c.timebase);
    const std::string text = zanto::report_text(song);
    const std::string line = text.substr(text.rfind("song: "));
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << c.name << "\n" << text;
    const std::string json = zanto::report_json(song);
    if (*c.kind) {
      ASSERT_FALSE(song.changes.empty()) << c.name;
      EXPECT_NE(json.find("\"kind\": \"" + std::string(c.kind) + "\", \"shift\": "), std::string::npos) << c.name;
      EXPECT_NE(json.find("\"cause\": \"" + std::string(c.cause) + "\"}"), std::string::npos) << c.name << json;
      EXPECT_EQ(line.rfind("song: exact", 0), std::string::npos) << c.name;
      EXPECT_EQ(line.rfind("song: within", 0), std::string::npos) << c.name;
    } else {
      EXPECT_TRUE(song.changes.empty()) << c.name;
      EXPECT_NE(json.find("\"changes\": []"), std::string::npos) << c.name;
    }
  }
  // Mended, the first song sounds as its input, and its report names the
  // place that was mended.
  const zanto::SongComparison plain = zanto::compare_songs(restruck, convert(restruck, 480, false, false), 480);
  const zanto::SongComparison mended = zanto::compare_songs(restruck, convert(restruck, 480, false, true), 480);
  EXPECT_EQ(zanto::report_text(mended, &plain).substr(zanto::report_text(mended).size() - 12),
            "song: exact\nmended: track 1, measure 1, beat 2, key B1: a strike added (struck again while it sounds)\n");
}

// Every door to the conversion takes --mend and writes the same song: the
// command line (in any place among the options), the folder form and the
// conversion in memory; the report names what it mended.
TEST(Mend, TheCommandLineAndTheFolderFormTakeIt) {
  zt::SongGenOptions o = overlapping(3, true);
  const Bytes song = zt::generate_song(o);
  const Bytes want = convert(song, 480, true, true);
  ASSERT_NE(want, convert(song, 480, true, false)) << "the song needs mending";
  zt::TempDir dir;
  zt::write_file(dir / "in.RCP", song);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--mend", "-t480", "-rn"}, {"-t480", "-rn", "--mend"}}) {
    std::vector<std::string> args = options;
    args.push_back(dir / "in");
    args.push_back(dir / "out");
    zt::RunResult r = zt::run_in_process(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(zt::read_file(dir / "out.RCP"), want) << options[0];
  }
  zt::RunResult folder = zt::run_in_process({"--out-dir", dir / "folder", "--mend", "-t480", "-rn", dir / "in.RCP"},
                                            dir.path);
  ASSERT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(zt::read_file(dir / "folder/in.RCP"), want);

  // The library's settings.mend.
  zanto_settings settings{};
  settings.size = sizeof settings;
  settings.timebase = 480;
  settings.keep_repeats = 1;
  settings.mend = 1;
  settings.reports = ZANTO_REPORT_TEXT;
  zanto_outcome* outcome = zanto_run(song.data(), song.size(), &settings);
  ASSERT_EQ(zanto_outcome_code(outcome), ZANTO_OK);
  size_t size = 0;
  const unsigned char* data = zanto_outcome_data(outcome, &size);
  EXPECT_EQ(Bytes(data, data + size), want);
  EXPECT_NE(std::string(zanto_outcome_text(outcome, ZANTO_TEXT_REPORT)).find("\nsong: exact\nmended: track "),
            std::string::npos);
  zanto_outcome_free(outcome);

  zt::RunResult report = zt::run_in_process({"--report", "-t480", "-rn", "--mend", dir / "in"}, dir.path);
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.out.find("\nsong: exact\nmended: track "), std::string::npos) << report.out;
  zt::RunResult table = zt::run_in_process({"--report=timebases", "-rn", "--mend", dir / "in"}, dir.path);
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("-t480: fits"), std::string::npos) << table.out;

  // --midi --mend exports the mended song: the file of the mended output as
  // it is, not that of the plain conversion.
  zt::RunResult mended_midi = zt::run_in_process({"--midi", "--mend", "-t480", "-rn", dir / "in", dir / "m"}, dir.path);
  ASSERT_EQ(mended_midi.status, 0) << mended_midi.err;
  zt::RunResult of_output = zt::run_in_process({"--midi", dir / "out.RCP", dir / "o"}, dir.path);
  ASSERT_EQ(of_output.status, 0) << of_output.err;
  zt::RunResult plain_midi = zt::run_in_process({"--midi", "-t480", "-rn", dir / "in", dir / "p"}, dir.path);
  ASSERT_EQ(plain_midi.status, 0) << plain_midi.err;
  EXPECT_EQ(zt::read_file(dir / "m.mid"), zt::read_file(dir / "o.mid"));
  EXPECT_NE(zt::read_file(dir / "m.mid"), zt::read_file(dir / "p.mid"));
}

}  // namespace
