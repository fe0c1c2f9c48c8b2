#include <gtest/gtest.h>

#include "common/job.h"
#include "song/track_store.h"
#include "convert/convert.h"
#include "convert/workspace.h"
#include "platform/fault.h"
#include "driver/work_store.h"
#include "support/conversion.h"

namespace {

using zt::ConversionCase;
using zt::END;
using zt::Event;

constexpr Event BAR = zt::BAR;
constexpr uint8_t n = 0x3C, v = 0x64;   // a note and its velocity
constexpr uint8_t A = 0x40, va = 0x50;  // two notes of the held-note examples
constexpr uint8_t B = 0x43, vb = 0x60;

// The worked examples of loading, emission and held notes, each written out
// by hand: the events of a track, and the events after the timebase comment.
TEST(PassFour, WorkedExamples) {
  const ConversionCase cases[] = {
      {"480: step 48 gate 40 becomes three tied pieces", "-t480",
       {{{{n, 48, 40, v}, END}, {{n, 192, 193, v}, {n, 192, 193, v}, {n, 96, 16, v}, END}, 3, 30}}},
      {"480: step 24 gate 12, the short gate goes with the first piece", "-t480",
       {{{{n, 24, 12, v}, END}, {{n, 192, 120, v}, {n, 48, 0, v}, END}}}},
      {"480: step 12 gate 20 is one event", "-t480", {{{{n, 12, 20, v}, END}, {{n, 120, 200, v}, END}}}},
      {"480: a command of step 50 and its fillers", "-t480",
       {{{{0xE6, 50, 0x11, 0x22}, END}, {{0xE6, 192, 0x11, 0x22}, {0, 192, 0, 0}, {0, 116, 0, 0}, END}}}},
      {"480: an exclusive's continuations come before its filler", "-t480",
       {{{{0x98, 30, 0x41, 0x42}, {0xF7, 5, 0x43, 0x44}, {0xF7, 0, 0x45, 0xF7}, END},
         {{0x98, 192, 0x41, 0x42}, {0xF7, 5, 0x43, 0x44}, {0xF7, 0, 0x45, 0xF7}, {0, 108, 0, 0}, END}}}},
      // Measure 1 starts at 100; the same-measure events name measure 1 at
      // index 2, then measures 3 and 2 (slots taken over from the events that
      // named them), 517 (beyond the index: measure 0) and their own measure.
      {"same-measure events re-targeted at the converted track", "-t480",
       {{{{n, 1, 1, v}, {n, 1, 1, v}, {n, 1, 1, v}, BAR, {n, 1, 1, v}, {0xFD, 7, 0, 0}, {0xFC, 1, 0, 0xFF},
          {n, 1, 1, v}, BAR, {0xFC, 3, 0xF0, 0x55}, {0xFC, 2, 0, 0}, {0xFC, 5, 2, 0x33}, {0xFC, 7, 0, 0}, END},
         {{n, 10, 10, v}, {n, 10, 10, v}, {n, 10, 10, v}, BAR, {n, 10, 10, v}, {0xFD, 7, 0, 0}, {0xFC, 1, 0x64, 0},
          {n, 10, 10, v}, BAR, {0xFC, 3, 0x70, 0}, {0xFC, 2, 0x64, 0}, {0xFC, 5, 0x56, 0}, {0xFC, 7, 0x84, 0},
          END}}}},
      {"480: held note A beside note B", "-t480",
       {{{{A, 48, 96, va}, {B, 48, 40, vb}, BAR, END},
         {{A, 192, 193, va}, {A, 192, 193, va}, {A, 96, 97, va}, {A, 0, 193, va}, {B, 192, 193, vb},
          {A, 0, 193, va}, {B, 192, 193, vb}, {A, 0, 96, va}, {B, 96, 16, vb}, BAR, END}}}},
      {"480: a deferred chord note follows the current note piece by piece", "-t480",
       {{{{A, 0, 24, va}, {B, 24, 24, vb}, END}, {{A, 0, 193, va}, {B, 192, 193, vb}, {A, 0, 48, va}, {B, 48, 48, vb}, END}}}},
      {"480: a deferred chord note outlasts the current note", "-t480",
       {{{{A, 0, 48, va}, {B, 24, 12, vb}, BAR, END},
         {{A, 0, 241, va}, {B, 192, 120, vb}, {B, 48, 0, vb}, BAR, {A, 192, 193, va}, {A, 192, 48, va}, END}}}},
      {"end of track: a held note with 480 ticks left", "",
       {{{{n, 1, 241, v}, END}, {{n, 2, 3, v}, {n, 192, 193, v}, {n, 192, 193, v}, {n, 192, 96, v}, END}}}},
      {"end of track: 100 ticks left, then 300 at a higher index", "",
       {{{{A, 0, 50, va}, {B, 0, 150, vb}, END}, {{A, 0, 100, va}, {B, 192, 193, vb}, {B, 192, 108, vb}, END}}}},
      {"end of track: 300 ticks left, then 100 at a higher index", "",
       {{{{A, 0, 150, va}, {B, 0, 50, vb}, END}, {{A, 0, 193, va}, {B, 192, 100, vb}, {A, 192, 108, va}, END}}}},
      {"120: four odd products alternate", "-t120",
       {{{{n, 1, 1, v}, {n, 1, 1, v}, {n, 1, 1, v}, {n, 1, 1, v}, END},
         {{n, 4, 4, v}, {n, 1, 1, v}, {n, 4, 4, v}, {n, 1, 1, v}, END}, 10, 25}}},
      {"120: an even product leaves the phase alone", "-t120",
       {{{{n, 2, 2, v}, {n, 1, 1, v}, END}, {{n, 5, 5, v}, {n, 4, 4, v}, END}, 60, 22}}},
      {"60: remainder 3", "-t60", {{{{n, 3, 3, v}, END}, {{n, 5, 4, v}, END}, 10, 12}}},
      {"60: two remainders of 2", "-t60", {{{{n, 2, 2, v}, {n, 2, 2, v}, END}, {{n, 4, 3, v}, {n, 1, 1, v}, END}}}},
      {"60: an exclusive's step is divided, its data carried", "-t60",
       {{{{0x98, 3, 5, 7}, END}, {{0x98, 5, 5, 7}, END}}}},
      {"120: a note and a command share the step phase", "-t120",
       {{{{n, 1, 0, v}, {0xE6, 1, 0x11, 0x22}, END}, {{n, 4, 0, v}, {0xE6, 1, 0x11, 0x22}, END}, 255, 125}}},
      {"120: step and gate phases alternate independently", "-t120",
       {{{{n, 1, 2, v}, {n, 2, 1, v}, END}, {{n, 4, 5, v}, {n, 5, 4, v}, END}}}},
      {"120: control, comment and continuation codes leave the step phase, the exclusive moves it", "-t120",
       {{{{n, 1, 0, v}, {0xFD, 1, 0, 0}, {0xFC, 7, 0, 0}, {0xF5, 3, 0, 0}, {0xF9, 1, 0, 0}, {0xF8, 3, 0, 0},
          {0xF6, 1, 0x61, 0x62}, {0xF7, 3, 0x63, 0x64}, {n, 1, 0, v}, {0x98, 1, 0x11, 0x22}, {n, 1, 0, v}, END},
         {{n, 4, 0, v}, {0xFD, 1, 0, 0}, {0xFC, 7, 0x54, 0}, {0xF5, 3, 0, 0}, {0xF9, 1, 0, 0}, {0xF8, 3, 0, 0},
          {0xF6, 1, 0x61, 0x62}, {0xF7, 3, 0x63, 0x64}, {n, 1, 0, v}, {0x98, 4, 0x11, 0x22}, {n, 1, 0, v}, END}}}},
      {"120: every track starts its phases afresh", "-t120",
       {{{{n, 1, 0, v}, END}, {{n, 4, 0, v}, END}}, {{{n, 1, 0, v}, END}, {{n, 4, 0, v}, END}}}},
      {"a track of its end event alone; the end event is carried", "-t480",
       {{{{0xFE, 0x12, 0x34, 0x56}}, {{0xFE, 0x12, 0x34, 0x56}}}}},
      {"96: every step and gate doubled", "",
       {{{{n, 10, 7, v}, {0xE6, 20, 1, 2}, END}, {{n, 20, 14, v}, {0xE6, 40, 1, 2}, END}, 3, 6}}},
      {"288", "-t288", {{{{n, 1, 1, v}, END}, {{n, 6, 6, v}, END}, 50, 44}}},
  };
  for (const ConversionCase& c : cases) zt::expect_conversion(c);
}

// Loaded values that no written byte shows: the step of a step-exempt code and
// the gate of a command keep the plain product, undivided.
TEST(PassFour, LoadKeepsExemptStepsAndCommandGatesUndivided) {
  zt::TempDir tmp;
  zt::write_file(tmp / "track01.3$$", zt::track({{0x98, 3, 5, 0}, {0xFC, 7, 0, 0}, {n, 3, 3, v}, END}));
  zanto::Job job;
  job.timebase = zanto::make_timebase(5, zanto::DIV_QUARTER);
  job.track_total = 1;
  zanto::TrackStore store;
  zanto::store_files(store, tmp.path);
  zanto::Workspace w;
  ASSERT_EQ(zanto::alloc_workspace(job, w), 0);
  ASSERT_TRUE(zanto::claim_work_file(store.files, tmp / "track01.3$$"));
  ASSERT_EQ(zanto::convert_track(job, store, w, 1), 0);
  EXPECT_EQ(w.step_buf[0], 5);
  EXPECT_EQ(w.gate_buf[0], 25);
  EXPECT_EQ(w.step_buf[1], 35);
  EXPECT_EQ(w.step_buf[2], 5);
  EXPECT_EQ(w.gate_buf[2], 4);
  EXPECT_EQ(tmp.files(), std::vector<std::string>{"track01.4$$"});
}

TEST(PassFour, ProgressBreaksBeforeTrack19) {
  zt::Conversion c = zt::convert(zt::song(zt::empty_tracks(36), 0x24), {"-rn"});
  ASSERT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_NE(c.run.out.find("\npass4\n" + zt::progress_tags(1, 36) + "\n\nNOW MAKING FILE "), std::string::npos) << c.run.out;
  ASSERT_EQ(c.tracks.size(), 36u);
  for (const zt::Bytes& t : c.tracks) EXPECT_EQ(zt::show(zt::converted_events(t)), zt::show({END}));
}

// A track fits when its end event is its 16383rd; one more is refused before
// anything is converted. The one that fits is refused all the same at this
// timebase: 16383 converted events make 65616 bytes.
TEST(PassFour, EventLimits) {
  struct Case {
    int events;
    std::string message;
  };
  const Case cases[] = {
      {16384, "\nトラック 1 のイベントが多すぎます\n"},
      {16383, "\nトラック 1 のデータが大きすぎます\n"},
  };
  for (const Case& k : cases) {
    std::vector<Event> events(static_cast<size_t>(k.events), Event{n, 1, 1, v});
    events.back() = END;
    zt::Conversion c = zt::convert(zt::song({zt::track(events)}), {"-rn"});
    EXPECT_EQ(c.run.status, 1) << k.events;
    EXPECT_EQ(c.run.err, zt::sjis(k.message)) << k.events;
    EXPECT_TRUE(c.tmp_left.empty());
    EXPECT_EQ(c.dir_left, std::vector<std::string>{"SONG.RCP"});
  }
}

// Every failure of pass 4, the assembly and the header patch, made to happen
// through the fault seam on a one-track song converted to 480: the exact
// message, status 1, no work file and no output left behind.
TEST(PassFour, FailuresThroughTheFaultSeam) {
  zt::TempDir dir, tmp;
  // The held-note example, the calls counted as a clean run makes them. Each
  // work file is made (open 1), written in one call, opened again (open 2)
  // and read in one (the converted one by the assembly). The output is made
  // unnamed in its folder (the folder's fifth open), known by the folder's
  // path: the song and the track are written in one call, then each byte of
  // the patch is placed (lseek) and written: 448 (lseek 1, write 2), 486
  // (lseek 2, write 3), 487 (write 4). Allocations: the workspace 1-7, the
  // song 8, pass 3 9, assembly 10-11; pass 4 takes pass 3's block back.
  zt::write_file(dir / "SONG.RCP", zt::song({zt::track({{A, 48, 96, va}, {B, 48, 40, vb}, BAR, END}, 3)}));
  const std::string out = dir / "OUT.RCP";
  const std::string folder = dir.path.substr(0, dir.path.size() - 1);
  struct Case {
    const char* call;
    long nth;
    std::string path;
    std::string message;  // UTF-8
    std::string timebase = "-t480";
    bool from_then_on = false;
  };
  const Case cases[] = {
      {zanto::FAULT_ALLOC, 1, "", "\nメモリが足りません\n"},
      {zanto::FAULT_ALLOC, 7, "", "\nメモリが足りません\n"},
      {"open", 2, "track01.3", "\nテンポラリファイルオープンエラー\n"},
      {"open", 1, "track01.4", "\nテンポラリファイルが作成できません\n"},
      {"read", 1, "track01.3", "\nテンポラリファイルが読み込めません\n"},
      {"write", 1, "track01.4", "\nテンポラリファイルが作成できません\n"},
      {"unlink", 1, "track01.3", "\nテンポラリファイル削除エラー\n"},
      {"lstat", 1, "OUT.RCP", "\nファイル " + out + " が作成できません\n"},
      {"open", 5, folder, "\nファイル " + out + " が作成できません\n", "-t480", true},
      {zanto::FAULT_ALLOC, 10, "", "\nメモリが足りません\n"},
      {"open", 2, "rcphdr", "\nテンポラリファイルオープンエラー\n"},
      {"read", 1, "rcphdr", "\nテンポラリファイルが読み込みできません\n"},
      {"write", 1, folder, "\nファイル " + out + " が作成できません\n"},
      {"unlink", 1, "rcphdr", "\nテンポラリファイル削除エラー\n"},
      {zanto::FAULT_ALLOC, 11, "", "\nメモリが足りません\n"},
      {"open", 2, "track01.4", "\nテンポラリファイルオープンエラー\n"},
      {"read", 1, "track01.4", "\nテンポラリファイルが読み込みできません\n"},
      {"unlink", 1, "track01.4", "\nテンポラリファイル削除エラー\n"},
      {"lseek", 1, folder, "\nタイムベース書き込みエラー\n"},
      {"write", 2, folder, "\nタイムベース書き込みエラー\n"},
      {"lseek", 2, folder, "\nトラック数書き込みエラー\n"},
      {"write", 3, folder, "\nトラック数書き込みエラー\n"},
      {"write", 4, folder, "\nタイムベース書き込みエラー\n"},
      {"lseek", 2, folder, "\nタイムベース書き込みエラー\n", "-t240"},  // 487, high byte 0
      {"fsync", 1, folder, "\nファイル " + out + " が作成できません\n"},
      {"linkat rename", 1, "OUT.RCP", "\nファイル " + out + " が作成できません\n", "-t480", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + " at " + c.call + " " + std::to_string(c.nth) + " on " + c.path);
    zanto::fault_arm(c.call, c.nth, c.path, c.from_then_on);
    zt::RunResult r = zt::run_in_process({"-rn", c.timebase, dir / "SONG", dir / "OUT"}, tmp.path);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(fired);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, zt::sjis(c.message));
    EXPECT_EQ(r.out.find("Convert end"), std::string::npos);
    if (c.call == zanto::FAULT_ALLOC && c.nth <= 7) {
      EXPECT_EQ(r.out, zt::banner());
    }
    EXPECT_EQ(tmp.files(), std::vector<std::string>{});
    EXPECT_EQ(dir.files(), std::vector<std::string>{"SONG.RCP"});
  }
}

}  // namespace
