// The table of timebases: one line per timebase a song was tried at, from
// real conversions of songs built here.
#include "timeline/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/conversion.h"
#include "support/songs.h"
#include "support/timebases.h"

namespace {

using zanto::TimebaseTrial;

// The song converted to every timebase of the command line; a failed run
// gives `why` its standard error.
std::vector<TimebaseTrial> trials_of(const zt::Bytes& song) {
  std::vector<TimebaseTrial> trials;
  for (const zt::TimebaseOption& tb : zt::TIMEBASES) {
    zt::Conversion c = zt::convert(song, {tb.option});
    TimebaseTrial t;
    t.timebase = tb.ticks;
    if (c.run.status == 0) t = zanto::converted_trial(song, 48, tb.ticks, c.output);
    else t.why = "refused";
    trials.push_back(t);
  }
  return trials;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The demo song fits everywhere: exact but at 60, where gates are rounded,
// and 480 is the finest exact timebase.
TEST(Timebases, DemoSong) {
  const zt::Bytes demo = zt::read_file(std::string(ZANTO_SOURCE_DIR) + "/examples/DEMO.RCP");
  std::vector<TimebaseTrial> trials = trials_of(demo);
  std::vector<std::string> lines = lines_of(zanto::timebases_text(48, trials));
  ASSERT_EQ(lines.size(), 11u);
  for (size_t k = 0; k < lines.size(); ++k) {
    const TimebaseTrial& t = trials[k];
    ASSERT_TRUE(t.converted) << t.timebase;
    std::string head = "-t" + std::to_string(t.timebase) + ": fits, " + std::to_string(t.size) + " bytes; ";
    std::string want = t.timebase == 60 ? head + "within rounding; largest shift -1.5 ticks (-0.03 quarter notes)"
                                        : head + "exact; largest shift +0 ticks";
    if (t.timebase == 480) want += "; the finest exact timebase";
    EXPECT_EQ(lines[k], want);
  }
  const std::string json = zanto::timebases_json(48, trials);
  EXPECT_EQ(json.substr(0, 48), "{\"input_timebase\": 48, \"timebases\": [{\"timebase\"");
  EXPECT_NE(json.find("{\"timebase\": 60, \"fits\": true, \"size\": " + std::to_string(trials[0].size) +
                      ", \"verdict\": \"bounded\", \"max_shift\": -1.5, \"max_shift_track\": 1, \"moved\": 0, "
                      "\"unpaired\": 0, \"added\": 0, \"missing\": 0, \"changes\": 0, \"finest_exact\": false, "
                      "\"too_large\": false}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"timebase\": 480, \"fits\": true, \"size\": " + std::to_string(trials[10].size) +
                      ", \"verdict\": \"exact\", \"max_shift\": 0, \"max_shift_track\": null, \"moved\": 0, "
                      "\"unpaired\": 0, \"added\": 0, \"missing\": 0, \"changes\": 0, \"finest_exact\": true, "
                      "\"too_large\": false}], \"finest_exact\": 480}\n"),
            std::string::npos)
      << json;
}

// 9000 quarter notes fit at 60 and 96, one event each; from 120 on every one
// takes two events, too many bytes for a track. 96 is then the finest exact
// timebase, and the others say why they do not fit.
TEST(Timebases, ASongThatFitsUpTo96) {
  const zt::Bytes song = zt::song({zt::track(zt::cat({zt::times(9000, {60, 96, 10, 100}), {zt::END}}))});
  std::vector<TimebaseTrial> trials = trials_of(song);
  trials[2].why = "track 1: data \"too\" large";
  std::vector<std::string> lines = lines_of(zanto::timebases_text(48, trials));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "-t60: fits, " + std::to_string(trials[0].size) +
                          " bytes; within rounding; largest shift -1.5 ticks (-0.03 quarter notes)");
  EXPECT_EQ(lines[1], "-t96: fits, " + std::to_string(trials[1].size) +
                          " bytes; exact; largest shift +0 ticks; the finest exact timebase");
  EXPECT_EQ(lines[2], "-t120: does not fit: track 1: data \"too\" large");
  for (size_t k = 3; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k], "-t" + std::to_string(trials[k].timebase) + ": does not fit: refused");
  }
  const std::string json = zanto::timebases_json(48, trials);
  EXPECT_NE(json.find("{\"timebase\": 120, \"fits\": false, \"why\": \"track 1: data \\\"too\\\" large\"}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"finest_exact\": true, \"too_large\": false}"), std::string::npos);
  EXPECT_TRUE(json.ends_with("], \"finest_exact\": 96}\n")) << json.substr(json.size() - 40);
}

// Nothing exact: no line is marked and the JSON's finest is null; a drift,
// a strike added and one missing read in the verdict and are counted.
TEST(Timebases, NoExactTimebase) {
  const zt::Bytes in = zt::song({zt::track({{60, 3, 4, 1}, {61, 3, 4, 1}, {62, 4, 4, 1}, zt::END})});
  const zt::Bytes out = zt::song({zt::track({{60, 6, 5, 1}, {61, 5, 5, 1}, {63, 5, 5, 1}, zt::END})});
  const TimebaseTrial t = zanto::converted_trial(in, 48, 60, out);
  EXPECT_EQ(zanto::timebases_text(48, {t}),
            "-t60: fits, " + std::to_string(out.size()) +
                " bytes; changed: 1 note added, 1 note missing, 1 note that sounds at another time; "
                "largest shift +2.25 ticks (+0.04 quarter notes)\n");
  EXPECT_NE(zanto::timebases_json(48, {t}).find("\"verdict\": \"changed\""), std::string::npos);
  EXPECT_NE(zanto::timebases_json(48, {t}).find("\"added\": 1, \"missing\": 1, \"changes\": 3"),
            std::string::npos);
  EXPECT_TRUE(zanto::timebases_json(48, {t}).ends_with("], \"finest_exact\": null}\n"));
}

// A song read at its own timebase of 96 and converted to 192 (times x2):
// shifts and beats count in its ticks.
TEST(Timebases, AnInputAt96) {
  const zt::Bytes in = zt::song({zt::track({{60, 96, 10, 1}, {62, 96, 10, 1}, {64, 96, 10, 1}, zt::END})});
  const zt::Bytes same = zt::song({zt::track({{60, 192, 20, 1}, {62, 192, 20, 1}, {64, 192, 20, 1}, zt::END})});
  const zt::Bytes late = zt::song({zt::track({{60, 192, 20, 1}, {62, 196, 20, 1}, {64, 192, 20, 1}, zt::END})});
  EXPECT_EQ(zanto::compare_songs(in, same, 192, 96).verdict, zanto::Verdict::exact);
  zanto::SongComparison c = zanto::compare_songs(in, late, 192, 96);
  EXPECT_EQ(c.max_shift, 4 * zanto::PER_TICK);
  EXPECT_EQ(c.first_place.measure, 1);
  EXPECT_EQ(c.first_place.beat, 3);  // the third note, at tick 192 of 96 a quarter note
  const TimebaseTrial t = zanto::converted_trial(in, 96, 192, same);
  EXPECT_NE(zanto::timebases_json(96, {t}).find("{\"input_timebase\": 96, "), std::string::npos);
  EXPECT_EQ(zanto::timebases_text(96, {t}),
            "the song is at timebase 96 (its header says so)\n-t192: fits, " + std::to_string(same.size()) +
                " bytes; exact; largest shift +0 ticks; the finest exact timebase\n");
}

}  // namespace
