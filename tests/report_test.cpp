// zanto --report: the figures of the songs that show how the music changes,
// the JSON form, and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/conversion.h"
#include "support/phrases.h"
#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"

namespace {

using zt::Bytes;
using zt::Event;

const int TIMEBASES[] = {60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480};

struct Report {
  zt::RunResult run;
  std::vector<std::string> tmp_files;  // what the work directory holds after the run
  std::vector<std::string> song_files;  // what the song's directory holds after the run
  std::string input;  // the song's full name
};

// The report of a song of the given tracks, run in this process.
Report report(const std::vector<Bytes>& tracks, const std::vector<std::string>& options,
              const std::string& form = "--report=json") {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "IN.RCP", zt::song(tracks));
  std::vector<std::string> args{form};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(dir / "IN");
  Report r;
  r.input = dir / "IN.RCP";
  r.run = zt::run_in_process(args, tmp.path);
  r.tmp_files = tmp.files();
  r.song_files = dir.files();
  return r;
}

// The text after `"key": ` in a JSON object of this report's flat form, up to
// the comma or brace that ends it (a bracket for an array). Empty when absent.
std::string field(const std::string& json, const std::string& key, size_t from = 0) {
  size_t at = json.find("\"" + key + "\": ", from);
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  size_t end = json[at] == '[' ? json.find(']', at) + 1 : json.find_first_of(",}", at);
  return json.substr(at, end - at);
}

// The same in the object of track `t`.
std::string track_field(const std::string& json, int t, const std::string& key) {
  size_t at = json.find("{\"track\": " + std::to_string(t) + ",");
  return at == std::string::npos ? "" : field(json, key, at);
}

std::string option(int timebase) { return "-t" + std::to_string(timebase); }

// The last line of a text report.
std::string song_line(const std::string& text) {
  size_t at = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// Key 60 struck at tick 0, then 100 events of step 3 (each 1.25 ticks late at
// 60), then key 60 with velocity 80 and, 100 ticks later, with velocity 32:
// both late notes sound 126.25 ticks late, the second where the converted
// first one lies. They pair by velocity however far the track has drifted.
TEST(Report, NotesPairByVelocityHoweverFarTheTrackHasDrifted) {
  struct Case {
    const char* name;
    Event filler;
    const char* line;
  } cases[] = {
      {"drift made with notes of another key", {64, 3, 2, 90},
       "song: 101 notes that sound at another time, up to 126.25 ticks late (2.10 quarter notes, 1778.2 ms at 71 BPM) "
       "in track 1; first heard at measure 1, beat 1 of track 1\n"},
      {"drift made with rests", {64, 3, 0, 90},
       "song: 2 notes that sound at another time, up to 126.25 ticks late (2.10 quarter notes, 1778.2 ms at 71 BPM) "
       "in track 1; first heard at measure 1, beat 7 of track 1\n"},
      // (The commands are tempo changes to 1/64 of the header's 71 BPM.)
      {"drift made with commands", {0xE7, 3, 1, 2},
       "song: 2 notes and 99 other events that sound at another time, up to 126.25 ticks late (2.10 quarter notes, "
       "126250.0 ms at 1 BPM) in track 1; first heard at measure 1, beat 1 of track 1\n"},
  };
  for (const Case& c : cases) {
    const Bytes track =
        zt::track(zt::cat({{{60, 3, 2, 80}}, zt::times(100, c.filler), {{60, 100, 4, 80}, {60, 8, 4, 32}, zt::END}}));
    Report notes = report({track}, {"-t60"}, "--report=notes");
    ASSERT_EQ(notes.run.status, 0) << c.name << notes.run.err;
    EXPECT_EQ(track_field(notes.run.out, 1, "unpaired"), "0") << c.name;
    EXPECT_NE(notes.run.out.find("[60, 80, 0, 2.5, 0, 3]"), std::string::npos) << c.name;
    EXPECT_NE(notes.run.out.find("[60, 80, 378.75, 383.75, 505, 510]"), std::string::npos) << c.name;
    EXPECT_NE(notes.run.out.find("[60, 32, 503.75, 508.75, 630, 635]"), std::string::npos) << c.name;
    EXPECT_EQ(field(notes.run.out, "verdict"), "\"drifts\"") << c.name;
    Report text = report({track}, {"-t60"}, "--report");
    EXPECT_EQ(song_line(text.run.out), c.line) << c.name;
  }
}

// With -rn a step-0 note (key 60, velocity 80) last in a measure, before a
// same-measure reference whose copied measure strikes key 60 with velocity
// 32, sounds after the copy: one or three quarter notes late, as long as it
// was. It pairs with itself, past the other strike of its key.
TEST(Report, WithRnANoteMovedPastAnotherStrikeOfItsKeyPairsWithItself) {
  struct Case {
    int quarters;  // of the copied measure
    const char* pair;
    const char* line;
  } cases[] = {
      {1, "[60, 80, 960, 1160, 1440, 1640]",
       "song: 1 note that sounds at another time, up to 480 ticks late (1.00 quarter notes, 845.1 ms at 71 BPM) in track 1; "
       "first heard at measure 3, beat 1 of track 1\n"},
      {3, "[60, 80, 1920, 2120, 3360, 3560]",
       "song: 1 note that sounds at another time, up to 1440 ticks late (3.00 quarter notes, 2535.2 ms at 71 BPM) in track 1; "
       "first heard at measure 3, beat 1 of track 1\n"},
  };
  for (const Case& c : cases) {
    const uint8_t rest = static_cast<uint8_t>(24 + 48 * (c.quarters - 1));
    const Bytes track = zt::track({{64, 24, 10, 90}, {60, rest, 10, 32}, zt::BAR, {62, 48, 10, 90}, {60, 0, 20, 80},
                                   {0xFC, 0, 0, 0}, {62, 48, 10, 90}, zt::END});
    Report notes = report({track}, {"-t480", "-rn"}, "--report=notes");
    ASSERT_EQ(notes.run.status, 0) << c.quarters << notes.run.err;
    EXPECT_EQ(track_field(notes.run.out, 1, "unpaired"), "0") << c.quarters;
    EXPECT_NE(notes.run.out.find(c.pair), std::string::npos) << c.quarters << notes.run.out;
    Report text = report({track}, {"-t480", "-rn"}, "--report");
    EXPECT_EQ(song_line(text.run.out), c.line) << c.quarters;
    // Expanded, the same song converts exactly.
    Report expanded = report({track}, {"-t480"}, "--report");
    EXPECT_EQ(song_line(expanded.run.out), "song: exact\n") << c.quarters;
  }
}

// Every "[a, b]" that follows `key` in a JSON report, as numbers.
std::vector<double> all_ranges(const std::string& json, const std::string& key) {
  std::vector<double> values;
  for (size_t at = json.find("\"" + key + "\": ["); at != std::string::npos;
       at = json.find("\"" + key + "\": [", at + 1)) {
    const char* p = json.c_str() + at + key.size() + 5;
    char* end = nullptr;
    values.push_back(std::strtod(p, &end));
    values.push_back(std::strtod(end + 1, nullptr));
  }
  return values;
}

// Generated songs of 18 busy tracks: the song's line never reads better than
// its tracks. Its shift is the largest of every track's starts and ends, its
// count of notes without a match theirs added up, and a song with either is
// never "exact" nor "within" less than its largest shift.
TEST(Report, TheSongLineTakesTheWorstOfEveryTrack) {
  const std::vector<std::vector<std::string>> option_sets = {{"-t480", "-rn"}, {"-t60"}, {"-t60", "-rn"}, {"-t120"}};
  for (uint32_t seed : {3u, 18u}) {
    zt::SongGenOptions o;
    o.seed = seed;
    o.events_per_track = 200;
    o.steer = false;
    const std::vector<Bytes> tracks = zt::split_tracks(zt::generate_song(o));
    for (const std::vector<std::string>& options : option_sets) {
      const std::string what = "seed " + std::to_string(seed) + " " + options[0] + (options.size() > 1 ? " -rn" : "");
      Report j = report(tracks, options);
      ASSERT_EQ(j.run.status, 0) << what << j.run.err;
      double largest = 0;
      for (double v : all_ranges(j.run.out, "start_shift")) largest = std::max(largest, std::fabs(v));
      for (double v : all_ranges(j.run.out, "end_shift")) largest = std::max(largest, std::fabs(v));
      EXPECT_EQ(std::fabs(std::strtod(field(j.run.out, "max_shift").c_str(), nullptr)), largest) << what;
      int unpaired = 0;
      for (size_t at = j.run.out.find("{\"track\": "); at != std::string::npos;
           at = j.run.out.find("{\"track\": ", at + 1)) {
        unpaired += std::atoi(field(j.run.out, "unpaired", at).c_str());
      }
      const std::string song_part = j.run.out.substr(j.run.out.rfind("\"verdict\""));
      EXPECT_EQ(std::atoi(field(song_part, "unpaired").c_str()), unpaired) << what;

      Report t = report(tracks, options, "--report");
      const std::string line = song_line(t.run.out);
      if (largest > 0 || unpaired > 0) {
        EXPECT_NE(line, "song: exact\n") << what;
      }
      if (line.rfind("song: within ", 0) == 0) {
        EXPECT_EQ(unpaired, 0) << what;
        EXPECT_EQ(std::strtod(line.c_str() + 13, nullptr), largest) << what;
        EXPECT_LE(largest, 3) << what;
      }
      // A strike added or missing is never read as exact or within rounding.
      const int added = std::atoi(field(song_part, "added").c_str());
      const int missing = std::atoi(field(song_part, "missing").c_str());
      EXPECT_EQ(added + missing > 0, line.rfind("song: changed: ", 0) == 0) << what << line;
      if (added > 0) {
        EXPECT_NE(line.find(std::to_string(added) + (added == 1 ? " note added" : " notes added")), std::string::npos)
            << what << line;
      }
      if (missing > 0) {
        EXPECT_NE(line.find(std::to_string(missing) + (missing == 1 ? " note missing" : " notes missing")),
                  std::string::npos)
            << what << line;
      }
      if (largest > 3) {
        EXPECT_NE(line.find("sound at another time"), std::string::npos) << what << line;
      }
    }
  }
}

TEST(Report, HandPlayedPhraseIsExactAtMultiplesOf48AndWithinOneAndAHalfTicksAt120) {
  const Bytes phrase = zt::track(zt::hand_played(64));
  for (int tb : TIMEBASES) {
    if (tb == 60) continue;
    Report r = report({phrase}, {option(tb)});
    ASSERT_EQ(r.run.status, 0) << tb << r.run.err;
    const std::string& j = r.run.out;
    EXPECT_EQ(field(j, "timebase"), std::to_string(tb));
    EXPECT_EQ(track_field(j, 1, "notes"), "64") << tb;
    EXPECT_EQ(track_field(j, 1, "commands"), "4") << tb;
    if (tb % 48 == 0) {
      EXPECT_EQ(track_field(j, 1, "start_shift"), "[0, 0]") << tb;
      EXPECT_EQ(track_field(j, 1, "end_shift"), "[0, 0]") << tb;
      EXPECT_EQ(field(j, "verdict"), "\"exact\"") << tb;
      EXPECT_EQ(field(j, "max_shift"), "0") << tb;
    } else {
      EXPECT_EQ(track_field(j, 1, "start_shift"), "[0, 1.5]");
      EXPECT_EQ(track_field(j, 1, "end_shift"), "[-1.5, 3]");
      EXPECT_EQ(field(j, "verdict"), "\"bounded\"");
      EXPECT_EQ(field(j, "max_shift"), "3");
      Report text = report({phrase}, {"-t120"}, "--report");
      EXPECT_NE(text.run.out.find("starts +0 to +1.5 ticks (+0 to +0.01 quarter notes), "
                                  "ends -1.5 to +3 ticks (-0.01 to +0.03 quarter notes)"),
                std::string::npos)
          << text.run.out;
      EXPECT_NE(text.run.out.find("\nsong: within 3 ticks (21.1 ms at 71 BPM)\n"), std::string::npos) << text.run.out;
    }
  }
}

TEST(Report, At60TwoHundredHandPlayedEighthNotesDriftAHundredTicks) {
  // A drum track on the grid beside it does not drift.
  std::vector<Event> drums;
  for (int i = 0; i < 64; ++i) drums.push_back({36, 24, 4, 100});
  drums.push_back(zt::END);
  const std::vector<Bytes> tracks{zt::track(zt::hand_played(200)), zt::track(drums)};
  Report j = report(tracks, {"-t60"});
  ASSERT_EQ(j.run.status, 0) << j.run.err;
  EXPECT_EQ(track_field(j.run.out, 1, "notes"), "200");
  EXPECT_EQ(track_field(j.run.out, 1, "start_shift"), "[0, 100.25]");
  EXPECT_EQ(track_field(j.run.out, 2, "start_shift"), "[0, 0]");
  EXPECT_EQ(field(j.run.out, "verdict"), "\"drifts\"");
  EXPECT_EQ(field(j.run.out, "max_shift"), "100.25");
  EXPECT_EQ(field(j.run.out, "max_shift_track"), "1");

  Report t = report(tracks, {"-t60"}, "--report");
  ASSERT_EQ(t.run.status, 0) << t.run.err;
  EXPECT_NE(
      t.run.out.find("track 1: 200 notes, 13 other events; starts +0 to +100.25 ticks (+0 to +1.67 quarter notes)"),
      std::string::npos)
      << t.run.out;
  EXPECT_NE(t.run.out.find("\ntrack 2: 64 notes, 0 other events; starts +0 to +0 ticks, ends +0 to +0 ticks; "
                           "0 longer and 0 shorter by a tick or more\n"),
            std::string::npos)
      << t.run.out;
  const std::string last =
      "song: 197 notes and 13 other events that sound at another time, up to 100.25 ticks late (1.67 quarter notes, "
      "1412.0 ms at 71 BPM) in track 1; first heard at measure 1, beat 2 of track 1\n";
  ASSERT_GE(t.run.out.size(), last.size());
  EXPECT_EQ(t.run.out.substr(t.run.out.size() - last.size()), last);
}

TEST(Report, TheChordNoteSoundsOneTickLongerAt240And480) {
  const Bytes chord = zt::track(zt::chord_beside_quarter_note());
  for (int tb : TIMEBASES) {
    Report r = report({chord}, {option(tb)});
    ASSERT_EQ(r.run.status, 0) << tb << r.run.err;
    bool lengthened = tb == 240 || tb == 288 || tb == 432 || tb == 480;
    EXPECT_EQ(track_field(r.run.out, 1, "longer"), lengthened ? "1" : "0") << tb;
    EXPECT_EQ(track_field(r.run.out, 1, "shorter"), "0") << tb;
    if (tb % 48 == 0) {
      EXPECT_EQ(track_field(r.run.out, 1, "end_shift"), lengthened ? "[0, 1]" : "[0, 0]") << tb;
    }
  }
}

// With -rn a note sounding across a bracket or into a reference is continued
// where it is stored: the report shows its end moved by what the README's
// table gives (360-660 cut to 360-481, 0-600 held to 0-840).
TEST(Report, WithRnNotesAcrossARepeatBracketAreReportedAsMoved) {
  const char* moved[] = {"[-179, 0]", "[0, 240]", "[-179, 0]"};
  std::vector<zt::AcrossStructure> songs = zt::notes_across_structure();
  ASSERT_EQ(songs.size(), 3u);
  for (size_t k = 0; k < songs.size(); ++k) {
    const Bytes track = zt::track(songs[k].stored);
    Report kept = report({track}, {"-t480", "-rn"});
    ASSERT_EQ(kept.run.status, 0) << songs[k].name << kept.run.err;
    EXPECT_EQ(track_field(kept.run.out, 1, "start_shift"), "[0, 0]") << songs[k].name;
    EXPECT_EQ(track_field(kept.run.out, 1, "end_shift"), moved[k]) << songs[k].name;
    // An end that far off is no rounding: the note sounds at another time.
    EXPECT_EQ(field(kept.run.out, "verdict"), "\"drifts\"") << songs[k].name;
    EXPECT_EQ(field(kept.run.out, "moved"), "1") << songs[k].name;
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-t480"}, {"-rn", "-t96"}}) {
      Report exact = report({track}, options);
      ASSERT_EQ(exact.run.status, 0) << songs[k].name;
      EXPECT_EQ(field(exact.run.out, "verdict"), "\"exact\"") << songs[k].name << " " << options[0];
    }
  }
}

// The whole of standard output, for a song of an empty track, a track of a
// note and a command, and a track of a command alone.
TEST(Report, JsonForm) {
  const std::vector<Bytes> tracks{zt::track({zt::END}), zt::track({{60, 3, 3, 90}, {0xE2, 0, 5, 0}, zt::END}),
                                  zt::track({{0xE7, 4, 1, 2}, zt::END})};
  Report r = report(tracks, {"-t60"});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(r.run.err, "");
  EXPECT_TRUE(r.tmp_files.empty()) << "the converted song is not left behind";
  EXPECT_EQ(r.song_files, std::vector<std::string>{"IN.RCP"});
  EXPECT_EQ(r.run.out,
            "{\"timebase\": 60, \"tracks\": [{\"track\": 2, \"notes\": 1, \"commands\": 1, \"start_shift\": [0, 1.25], "
            "\"end_shift\": [0.25, 0.25], \"longer\": 0, \"shorter\": 0, \"unpaired\": 0, \"moved\": 0, "
            "\"first_heard\": null, \"added\": 0, \"missing\": 0}, {\"track\": 3, \"notes\": 0, \"commands\": 1, "
            "\"start_shift\": [0, 0], \"end_shift\": [0, 0], \"longer\": 0, \"shorter\": 0, \"unpaired\": 0, "
            "\"moved\": 0, \"first_heard\": null, \"added\": 0, \"missing\": 0}], \"verdict\": \"bounded\", "
            "\"max_shift\": 1.25, \"max_shift_track\": 2, \"max_shift_ms\": 1250.0, \"max_shift_bpm\": 1, "
            "\"input_timebase\": 48, \"moved\": 0, \"unpaired\": 0, "
            "\"first_heard\": null, \"added\": 0, \"missing\": 0, \"too_large\": false, \"summary\": \"\", "
            "\"changes\": []}\n");

  // The notes of both songs for a picture: input at the new timebase, then converted.
  Report notes = report(tracks, {"-t60"}, "--report=notes");
  ASSERT_EQ(notes.run.status, 0) << notes.run.err;
  EXPECT_NE(notes.run.out.find("\"note_list\": [[60, 90, 0, 3.75, 0, 4]]}"), std::string::npos) << notes.run.out;
  EXPECT_EQ(field(notes.run.out, "verdict"), "\"bounded\"");
}

// The README and docs/music.md show the reports of the demo song after
// "$ zanto --report...", indented by four spaces; the binary prints the same.
TEST(Report, DemoSongAsTheReadmeShows) {
  const std::string source = ZANTO_SOURCE_DIR;
  std::string readme;
  for (const char* doc : {"/README.md", "/docs/music.md"}) {
    const Bytes bytes = zt::read_file(source + doc);
    readme.append(bytes.begin(), bytes.end());
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--report", "-t60"}, {"--report", "-t480"},
                                              {"--report=timebases"}}) {
    std::string command = "    $";
    for (const std::string& arg : args) command += " " + (arg == args[0] ? "zanto " + arg : arg);
    command += " examples/DEMO\n";
    const std::string tb = args.back();
    size_t at = readme.find(command);
    ASSERT_NE(at, std::string::npos) << command;
    std::string shown;
    for (at += command.size(); readme.compare(at, 4, "    ") == 0;) {
      size_t end = readme.find('\n', at);
      shown += readme.substr(at + 4, end + 1 - at - 4);
      at = end + 1;
    }
    zt::TempDir tmp;
    std::vector<std::string> run = args;
    run.push_back(source + "/examples/DEMO");
    zt::RunResult r = zt::run_binary(run, tmp.path);
    EXPECT_EQ(r.status, 0) << tb;
    EXPECT_EQ(r.out, shown) << tb;
    EXPECT_EQ(r.err, "") << tb;
    EXPECT_TRUE(tmp.files().empty()) << tb;
  }
}

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The demo song goes to every timebase: each line gives the size a run
// writes, 60 is within rounding, the rest exact, 480 the finest.
TEST(Report, TimebasesOfTheDemoSong) {
  const std::string demo = std::string(ZANTO_SOURCE_DIR) + "/examples/DEMO";
  const Bytes song = zt::read_file(demo + ".RCP");
  zt::TempDir tmp;
  zt::RunResult r = zt::run_in_process({"--report=timebases", demo}, tmp.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(tmp.files().empty());
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 11u) << r.out;
  for (size_t k = 0; k < lines.size(); ++k) {
    const int tb = TIMEBASES[k];
    const size_t size = zt::convert(song, {option(tb)}).output.size();
    std::string want = option(tb) + ": fits, " + std::to_string(size) + " bytes; " +
                       (tb == 60 ? "within rounding; largest shift -1.5 ticks (-0.03 quarter notes)"
                                 : "exact; largest shift +0 ticks");
    if (tb == 480) want += "; the finest exact timebase";
    EXPECT_EQ(lines[k], want);
  }
  zt::RunResult j = zt::run_in_process({"--report=timebases-json", "-rn", demo}, tmp.path);
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out.rfind("{\"input_timebase\": 48, \"timebases\": [{\"timebase\": 60, \"fits\": true, ", 0), 0u)
      << j.out;
  EXPECT_NE(j.out.find("\"finest_exact\": true, \"too_large\": false}], \"finest_exact\": 480}\n"), std::string::npos) << j.out;
}

// 9000 quarter notes take one event each at 60 and 96 and two from 120 on,
// too large for a track: 96 is the finest exact timebase, and every other
// line says why it does not fit and what does.
TEST(Report, TimebasesOfASongThatFitsUpTo96) {
  const Bytes track = zt::track(zt::cat({zt::times(9000, {60, 96, 10, 100}), {zt::END}}));
  Report r = report({track}, {}, "--report=timebases");
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_TRUE(r.tmp_files.empty());
  EXPECT_EQ(r.song_files, std::vector<std::string>{"IN.RCP"});
  std::vector<std::string> lines = lines_of(r.run.out);
  ASSERT_EQ(lines.size(), 11u) << r.run.out;
  EXPECT_EQ(lines[0], "-t60: fits, 37502 bytes; within rounding; largest shift -1.5 ticks (-0.03 quarter notes)");
  EXPECT_EQ(lines[1], "-t96: fits, 37502 bytes; exact; largest shift +0 ticks; the finest exact timebase");
  for (size_t k = 2; k < lines.size(); ++k) {
    // The song is named as given, its directory included.
    EXPECT_TRUE(lines[k].starts_with(option(TIMEBASES[k]) + ": does not fit: Track 1 of /")) << lines[k];
    EXPECT_TRUE(lines[k].ends_with("/IN.RCP grows too large at this timebase: the largest timebase it fits at is 96 "
                                   "(-t96).")) << lines[k];
  }
  Report j = report({track}, {}, "--report=timebases-json");
  EXPECT_NE(j.run.out.find("IN.RCP grows too large at this timebase: the largest timebase it fits at is 96 (-t96).\"}"),
            std::string::npos)
      << j.run.out;
  EXPECT_TRUE(j.run.out.ends_with("], \"finest_exact\": 96}\n")) << j.run.out;
}

// A song whose header says 96 is read at 96: its table holds the timebases
// it goes to at the same speed, each the conversion that takes the same
// song saying 48 to half that timebase (the same size, verdict and shift in
// ticks; the quarter notes are of the finer timebase).
TEST(Report, TimebasesOfASongThatSays96) {
  const Bytes track = zt::track(zt::hand_played(16));
  zt::TempDir dir, tmp;
  Bytes at96 = zt::song({track});
  at96[448] = 96;
  zt::write_file(dir / "AT96.RCP", at96);
  zt::write_file(dir / "AT48.RCP", zt::song({track}));
  zt::RunResult a = zt::run_in_process({"--report=timebases", dir / "AT96"}, tmp.path);
  zt::RunResult b = zt::run_in_process({"--report=timebases", dir / "AT48"}, tmp.path);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  std::vector<std::string> from96 = lines_of(a.out);
  const std::vector<std::string> from48 = lines_of(b.out);
  ASSERT_EQ(from96.size(), 7u) << a.out;
  EXPECT_EQ(from96[0], "the song is at timebase 96 (its header says so)");
  from96.erase(from96.begin());
  const int targets[] = {120, 192, 240, 288, 384, 480};
  // From the colon to the shift in ticks: the quarter notes and the mark of
  // the finest exact timebase follow.
  const auto ticks_part = [](const std::string& line) {
    const size_t from = line.find(':'), to = line.find(" ticks");
    return to == std::string::npos ? line : line.substr(from, to - from);
  };
  for (size_t k = 0; k < 6; ++k) {
    const std::string half = "-t" + std::to_string(targets[k] / 2) + ":";
    const auto same =
        std::find_if(from48.begin(), from48.end(), [&](const std::string& l) { return l.rfind(half, 0) == 0; });
    ASSERT_NE(same, from48.end()) << half;
    EXPECT_EQ(from96[k].rfind("-t" + std::to_string(targets[k]) + ":", 0), 0u) << from96[k];
    EXPECT_EQ(ticks_part(from96[k]), ticks_part(*same)) << from96[k];
  }
  EXPECT_TRUE(from96.back().ends_with("the finest exact timebase")) << a.out;

  zt::RunResult j = zt::run_in_process({"--report=timebases-json", dir / "AT96"}, tmp.path);
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out.rfind("{\"input_timebase\": 96, \"timebases\": [{\"timebase\": 120,", 0), 0u) << j.out;
}

TEST(Report, TimebasesCommandLineErrors) {
  const std::string bad_option = zt::sjis("\nオプションの指定が違います\n");
  zt::TempDir dir, tmp;
  zt::write_file(dir / "IN.RCP", zt::song({zt::track(zt::hand_played(8))}));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no input", {"--report=timebases"}, ""},
      {"a timebase option", {"--report=timebases", "-t480", dir / "IN"}, bad_option},
  };
  for (const Case& c : cases) {
    zt::RunResult r = zt::run_in_process(c.args, tmp.path);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, zt::usage()) << c.name;
  }
  zt::RunResult r = zt::run_in_process({"--report=timebases", dir / "NONE"}, tmp.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, zt::with_name(zt::sjis("\nファイル %s がみつかりません\n"), dir / "NONE.R36"));
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(tmp.files().empty());
}

TEST(Report, FailuresPrintTheirMessageAndLeaveNoFile) {
  const std::string read_failure = "\nファイル %s 読み込み異常\n";
  const std::string no_memory = "\nメモリが足りません\n";
  const std::string too_many = "\nトラック 1 のイベントが多すぎます\n";
  std::vector<Event> crowded(16384, Event{60, 1, 1, 90});
  crowded.back() = zt::END;
  const Bytes fine = zt::track(zt::hand_played(8));
  struct Case {
    const char* name;
    Bytes track;
    const char* call;
    long nth;
    const char* path_part;
    std::string err;  // UTF-8; %s: the input's name
    std::string code;  // in the JSON object on standard output
  } cases[] = {
      {"too many events for pass 4", zt::track(crowded), zanto::FAULT_ALLOC, 0, "", too_many, "too_many_events"},
      // Its first open looks whether it is there, its second is the
      // signature check (two reads), its third the one read of the song.
      {"the song cannot be opened to be read", fine, "open", 3, "IN.RCP", read_failure, "cannot_read"},
      {"a read of the song fails", fine, "read", 3, "IN.RCP", read_failure, "cannot_read"},
      {"no memory for the song's bytes", fine, zanto::FAULT_ALLOC, 1, "", no_memory, "no_memory"},
  };
  for (const Case& c : cases) {
    if (c.nth > 0) zanto::fault_arm(c.call, c.nth, c.path_part);
    Report r = report({c.track}, {"-t480"});
    bool fired = c.nth == 0 || zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(fired) << c.name;
    EXPECT_EQ(r.run.status, 1) << c.name;
    EXPECT_EQ(r.run.err, zt::sjis(zt::with_name(c.err, r.input))) << c.name;
    // A program reading the JSON gets one object: the failure's code and English.
    EXPECT_EQ(r.run.out.rfind("{\"input\":\"" + r.input + "\",\"status\":\"failed\",\"code\":\"" + c.code + "\",\"message\":\"", 0), 0u)
        << r.run.out;
    EXPECT_EQ(r.run.out.find('\n'), r.run.out.size() - 1) << r.run.out;
    EXPECT_TRUE(r.tmp_files.empty()) << c.name << ": " << (r.tmp_files.empty() ? "" : r.tmp_files[0]);
    EXPECT_EQ(r.song_files, std::vector<std::string>{"IN.RCP"}) << c.name;
  }
}

// A report converts in memory: of all the calls it makes on files, only the
// look whether the song is there (an open closed unread), the signature check
// and the one read of the song touch one, and nothing is made, removed or
// renamed.
TEST(Report, ReadsTheSongOnceAndMakesNoFile) {
  zanto::fault_record_start();
  Report r = report({zt::track(zt::hand_played(8))}, {"-t480"});
  std::vector<zanto::FaultRecord> calls = zanto::fault_recorded();
  zanto::fault_disarm();
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const std::string allocations = std::string(" ") + zanto::FAULT_ALLOC + " ";
  int opens = 0;  // that read the song
  bool unread = false;
  for (const zanto::FaultRecord& call : calls) {
    if (allocations.find(" " + call.call + " ") != std::string::npos) continue;
    EXPECT_NE(call.path.find("IN.RCP"), std::string::npos) << call.call << " " << call.path;
    EXPECT_TRUE(call.call == "open" || call.call == "read" || call.call == "close" || call.call == "fstat" ||
                call.call == "fcntl")
        << call.call << " " << call.path;
    if (call.call == "read" && unread) ++opens;
    unread = call.call == "open" || (unread && call.call != "read" && call.call != "close");
  }
  EXPECT_EQ(opens, 2);
}

// An allocation that fails anywhere in a report, one after the other: the
// memory message (the old tool's short form where pass 4's track image
// fails), status 1, nothing printed on standard output, and no file.
TEST(Report, EveryFailedAllocationGivesTheMemoryMessage) {
  const std::string no_memory = zt::sjis("\nメモリが足りません\n");
  const std::string no_memory_short = zt::sjis("\nメモリが足りまん\n");
  std::vector<Event> long_track(300, Event{60, 20, 250, 90});
  long_track.back() = zt::END;
  const std::vector<Bytes> tracks = {zt::track(zt::hand_played(8)), zt::track(long_track)};
  long n = 1;
  for (;; ++n) {
    zanto::fault_arm(zanto::FAULT_ALLOC, n);
    Report r = report(tracks, {"-t480"});
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(r.tmp_files.empty()) << n;
    EXPECT_EQ(r.song_files, std::vector<std::string>{"IN.RCP"}) << n;
    if (!fired) {
      EXPECT_EQ(r.run.status, 0) << r.run.err;
      break;
    }
    ASSERT_LT(n, 2000) << "allocations never ran out";
    EXPECT_EQ(r.run.status, 1) << n;
    EXPECT_TRUE(r.run.err == no_memory || r.run.err == no_memory_short) << n << ": " << r.run.err;
    EXPECT_EQ(r.run.out.rfind("{\"input\":\"" + r.input + "\",\"status\":\"failed\",\"code\":\"no_memory\",", 0), 0u)
        << n << ": " << r.run.out;
  }
  EXPECT_GT(n, 20);  // the song's bytes, the workspace, every track's blocks, the growing song
}

TEST(Report, CommandLineErrors) {
  const std::string bad_option = zt::sjis("\nオプションの指定が違います\n");
  const Bytes fine = zt::track(zt::hand_played(8));
  struct Case {
    const char* name;
    std::vector<std::string> args;  // before the input
    bool input;
    std::string err;
  } cases[] = {
      {"no input", {"--report"}, false, ""},
      {"a bad option", {"--report=json", "-t100"}, true, bad_option},
      {"an output name where the input belongs", {"--report", "OUT"}, true, bad_option},
  };
  for (const Case& c : cases) {
    zt::TempDir dir, tmp;
    zt::write_file(dir / "IN.RCP", zt::song({fine}));
    std::vector<std::string> args = c.args;
    if (c.input) args.push_back(dir / "IN");
    zt::RunResult r = zt::run_in_process(args, tmp.path);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, zt::usage()) << c.name;
    EXPECT_TRUE(tmp.files().empty()) << c.name;
  }
}

}  // namespace
