// zanto --report: the figures of the songs that show how the music changes,
// the JSON form, and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/phrases.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zanto::FaultCall;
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
      EXPECT_NE(text.run.out.find("\nsong: within 3 ticks\n"), std::string::npos) << text.run.out;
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
  EXPECT_NE(t.run.out.find("track 1: 200 notes, 13 commands; starts +0 to +100.25 ticks (+0 to +1.67 quarter notes)"),
            std::string::npos)
      << t.run.out;
  EXPECT_NE(t.run.out.find("\ntrack 2: 64 notes, 0 commands; starts +0 to +0 ticks, ends +0 to +0 ticks; "
                           "0 longer and 0 shorter by a tick or more\n"),
            std::string::npos)
      << t.run.out;
  const std::string last = "song: drifts up to +100.25 ticks (+1.67 quarter notes) by the end of track 1\n";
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
    EXPECT_EQ(field(kept.run.out, "verdict"), "\"bounded\"") << songs[k].name;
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
            "\"end_shift\": [0.25, 0.25], \"longer\": 0, \"shorter\": 0, \"unpaired\": 0}, {\"track\": 3, \"notes\": 0, "
            "\"commands\": 1, \"start_shift\": [0, 0], \"end_shift\": [0, 0], \"longer\": 0, \"shorter\": 0, "
            "\"unpaired\": 0}], \"verdict\": \"bounded\", \"max_shift\": 1.25, \"max_shift_track\": 2}\n");

  // The notes of both songs for a picture: input at the new timebase, then converted.
  Report notes = report(tracks, {"-t60"}, "--report=notes");
  ASSERT_EQ(notes.run.status, 0) << notes.run.err;
  EXPECT_NE(notes.run.out.find("\"note_list\": [[60, 90, 0, 3.75, 0, 4]]}"), std::string::npos) << notes.run.out;
  EXPECT_EQ(field(notes.run.out, "verdict"), "\"bounded\"");
}

// The README shows the report of the demo song after "$ zanto --report ...",
// indented by four spaces; the binary prints the same.
TEST(Report, DemoSongAsTheReadmeShows) {
  const std::string source = ZANTO_SOURCE_DIR;
  const Bytes readme_bytes = zt::read_file(source + "/README.md");
  const std::string readme(readme_bytes.begin(), readme_bytes.end());
  for (const char* tb : {"-t60", "-t480"}) {
    const std::string command = std::string("    $ zanto --report ") + tb + " examples/DEMO\n";
    size_t at = readme.find(command);
    ASSERT_NE(at, std::string::npos) << command;
    std::string shown;
    for (at += command.size(); readme.compare(at, 4, "    ") == 0;) {
      size_t end = readme.find('\n', at);
      shown += readme.substr(at + 4, end + 1 - at - 4);
      at = end + 1;
    }
    zt::TempDir tmp;
    zt::RunResult r = zt::run_binary({"--report", tb, source + "/examples/DEMO"}, tmp.path);
    EXPECT_EQ(r.status, 0) << tb;
    EXPECT_EQ(r.out, shown) << tb;
    EXPECT_EQ(r.err, "") << tb;
    EXPECT_TRUE(tmp.files().empty()) << tb;
  }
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
    FaultCall call;
    long nth;
    const char* path_part;
    std::string err;  // UTF-8; %s: the input's name
  } cases[] = {
      {"too many events for pass 4", zt::track(crowded), FaultCall::alloc, 0, "", too_many},
      // Its first open is the signature check, its second the one read of the song.
      {"the song cannot be opened to be read", fine, FaultCall::open, 2, "IN.RCP", read_failure},
      {"a read of the song fails", fine, FaultCall::read, 2, "IN.RCP", read_failure},
      {"no memory for the song's bytes", fine, FaultCall::alloc, 1, "", no_memory},
  };
  for (const Case& c : cases) {
    if (c.nth > 0) zanto::fault_arm(c.call, c.nth, c.path_part);
    Report r = report({c.track}, {"-t480"});
    bool fired = c.nth == 0 || zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(fired) << c.name;
    EXPECT_EQ(r.run.status, 1) << c.name;
    EXPECT_EQ(r.run.err, zt::sjis(zt::with_name(c.err, r.input))) << c.name;
    EXPECT_EQ(r.run.out, "") << c.name;
    EXPECT_TRUE(r.tmp_files.empty()) << c.name << ": " << (r.tmp_files.empty() ? "" : r.tmp_files[0]);
    EXPECT_EQ(r.song_files, std::vector<std::string>{"IN.RCP"}) << c.name;
  }
}

// A report converts in memory: of all the calls it makes on files, only the
// signature check and the one read of the song touch one, and nothing is made,
// removed or renamed.
TEST(Report, ReadsTheSongOnceAndMakesNoFile) {
  zanto::fault_record_start();
  Report r = report({zt::track(zt::hand_played(8))}, {"-t480"});
  std::vector<zanto::FaultRecord> calls = zanto::fault_recorded();
  zanto::fault_disarm();
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  int opens = 0;
  for (const zanto::FaultRecord& call : calls) {
    if (call.call == FaultCall::alloc) continue;
    EXPECT_NE(call.path.find("IN.RCP"), std::string::npos) << zanto::fault_call_name(call.call) << " " << call.path;
    EXPECT_TRUE(call.call == FaultCall::open || call.call == FaultCall::read || call.call == FaultCall::close ||
                call.call == FaultCall::probe)
        << zanto::fault_call_name(call.call) << " " << call.path;
    opens += call.call == FaultCall::open;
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
    zanto::fault_arm(FaultCall::alloc, n);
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
    EXPECT_EQ(r.run.out, "") << n;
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
      {"three options", {"--report", "-t60", "-rn", "-t96"}, true, ""},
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
  // A long option is taken only as the first argument: elsewhere it is a name like any other.
  zt::TempDir tmp;
  zt::RunResult r = zt::run_in_process({"-t60", "--report", "SONG"}, tmp.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, zt::sjis("\nファイル --report.R36 がみつかりません\n"));
}

}  // namespace
