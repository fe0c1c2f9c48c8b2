/*
 * Runs pass 1 by itself on songs built in memory and compares the work files, the log, the error
 * text and the track total with what is expected. Each test writes a song into one temporary
 * folder, lets run_pass1 split it into another, and reads the results back as bytes. One test
 * covers where measure ends are put in, one the files and progress for whole and damaged songs,
 * and one a work prefix that does not end in a separator.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/signals.h"
#include "song/split.h"
#include "support/passes.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::BAR;
using zt::Bytes;
using zt::END;
using zt::Event;

constexpr Event N = {0x3C, 48, 40, 100};
constexpr Event N2 = {0x40, 24, 20, 90};
constexpr Event SAME = {0xFC, 0x01, 0x00, 0x00};
constexpr Event CMD = {0xE7, 12, 0x40, 0x00};
// 0xF5 takes no time, yet it must open a measure just as N and CMD do.
constexpr Event CTRL = {0xF5, 7, 0, 0};

// The track total is set by the pass only on success, so it means nothing after a failure.
struct Pass1 {
  int status;
  std::string out, err;
  int track_total;
};

// Pass 1 alone, in this process, for a job of its own.
Pass1 run_pass1(const std::string& input, const std::string& prefix, bool no_expand) {
  zt::PassRun run;
  zt::prepare_passes(run, input, prefix, no_expand);
  Pass1 r{};
  r.status = zanto::split_song(run.job, run.store, run.w.spares);
  // The log and the error text are copied out because the job goes away with this function.
  r.out = run.job.log.bytes;
  r.err = zt::failure_text(run.job);
  r.track_total = run.job.track_total;
  zanto::doomed_clear();
  return r;
}

// Reads the whole folder, so that a comparison also catches a file that should not be there.
std::map<std::string, Bytes> dir_contents(const zt::TempDir& dir) {
  std::map<std::string, Bytes> all;
  for (const std::string& f : dir.files()) all[f] = zt::read_file(dir / f);
  return all;
}

// "\npass1\n" and the tags of tracks 1 to n, broken before T19.
std::string progress(int n) { return "\npass1\n" + zt::progress_tags(1, n); }

// Track 1 at stage 1 gives track01.1$$; without expansion the same track is track01.3$$.
std::string track_name(int t, int stage) {
  char name[32];
  std::snprintf(name, sizeof name, "track%02d.%d$$", t, stage);
  return name;
}

TEST(SplitSong, MeasureEndBeforeSameMeasureInOpenMeasure) {
  struct Case {
    std::vector<Event> in, out;
  };
  // In the first case the note opens a measure, so a BAR is expected before SAME; the note after
  // it opens another, which its own BAR closes. In the second nothing is open at the start of the
  // track, so two SAME events pass unchanged. In the fifth the BAR closes the measure but N2 opens
  // a new one, so SAME gets a BAR again.
  const Case cases[] = {
      {{N, SAME, N, BAR, END}, {N, BAR, SAME, N, BAR, END}},
      {{SAME, SAME, N, END}, {SAME, SAME, N, END}},
      {{BAR, SAME, END}, {BAR, SAME, END}},
      {{N, SAME, SAME, END}, {N, BAR, SAME, SAME, END}},
      {{N, BAR, N2, SAME, END}, {N, BAR, N2, BAR, SAME, END}},
      {{CMD, SAME, END}, {CMD, BAR, SAME, END}},
      {{CTRL, SAME, END}, {CTRL, BAR, SAME, END}},
      {{N, BAR, SAME, N2, SAME, END}, {N, BAR, SAME, N2, BAR, SAME, END}},
      {{END}, {END}},
  };
  std::vector<Bytes> tracks;
  for (const Case& c : cases) tracks.push_back(zt::track(c.in, 3));
  while (tracks.size() < 18) tracks.push_back(zt::track({N2, END}));
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", zt::song(tracks));
  // Both runs share the folder without clashing, since the stage in the file names differs; the
  // bytes expected are the same.
  for (bool no_expand : {false, true}) {
    Pass1 r = run_pass1(dir / "SONG.RCP", tmp.path, no_expand);
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < std::size(cases); ++i) {
      std::string name = track_name(static_cast<int>(i) + 1, no_expand ? 3 : 1);
      EXPECT_EQ(zt::hex(zt::read_file(tmp / name)), zt::hex(zt::track(cases[i].out, 3))) << name;
    }
  }
}

using Files = std::map<std::string, Bytes>;

// What pass 1 leaves for a song that it split whole: the header work file and
// one work file per track, each as the song holds it.
Files split_whole(const Bytes& header, const std::vector<Bytes>& tracks, int stage) {
  Files files{{"rcphdr.$$$", header}};
  for (size_t t = 0; t < tracks.size(); ++t) files[track_name(static_cast<int>(t) + 1, stage)] = tracks[t];
  return files;
}

// The step time of each note is its track number, so track 5 holds step 5 and a track filed under
// the wrong name shows up in the comparison.
std::vector<Bytes> numbered(int n) {
  std::vector<Bytes> tracks;
  for (int t = 1; t <= n; ++t) tracks.push_back(zt::track({{0x30, static_cast<uint8_t>(t), 5, 80}, END}, 1));
  return tracks;
}

TEST(SplitSong, WorkFilesAndProgress) {
  const Bytes h18 = zt::song_header(0x12), h36 = zt::song_header(0x24), h00 = zt::song_header(0x00);
  const std::vector<Bytes> t18 = numbered(18), t36 = numbered(36);
  const Bytes t1 = t18[0];
  const Bytes stale(200, 0xAA);
  // One whole event and half of another. They follow the last declared track, so the pass must
  // succeed without reading them.
  const Bytes trailing = {0x3C, 1, 2, 3, 0xFE, 0xFE};

  struct Case {
    const char* what;
    Bytes song;
    bool no_expand;
    int status;
    int tracks_split;  // track_total after success
    std::string out;
    std::string err;  // %s: the input name
    Files files;      // TMP afterwards, besides the stale file when it was not rewritten;
                      // a track cut short leaves its work file made and empty
  };
  // The progress text counts a track as soon as it is tried: 18 tracks in a song that declares 36
  // give 19 tags, and a header alone gives one. In the damaged songs the number after sts: is the
  // count of bytes found where a track header or an event was due: 20 of 44, 2 of 4, or 0 when the
  // song stops between events. The cut track's file is empty because its events were still waiting
  // in the writer's block when the pass failed.
  const Case cases[] = {
      {"18 tracks", zt::song(t18), false, 0, 18, progress(18), "", split_whole(h18, t18, 1)},
      {"18 tracks -rn", zt::song(t18), true, 0, 18, progress(18), "", split_whole(h18, t18, 3)},
      {"36 tracks", zt::song(t36, 0x24), false, 0, 36, progress(36), "", split_whole(h36, t36, 1)},
      {"36 declared, 18 present", zt::song(t18, 0x24), false, 0, 18, progress(19), "", split_whole(h36, t18, 1)},
      {"byte 486 zero reads 18", zt::song(t36, 0x00), false, 0, 18, progress(18), "", split_whole(h00, t18, 1)},
      {"bytes after the last track", zt::concat({zt::song(t18), trailing}), false, 0, 18, progress(18), "",
       split_whole(h18, t18, 1)},
      {"ends after its header", h18, false, 0, 0, progress(1), "", split_whole(h18, {}, 1)},
      {"header cut short", Bytes(h18.begin(), h18.begin() + 1000), false, -1, 0, "\npass1\n",
       "\nファイル %s 読み込み異常\n", {{"rcphdr.$$$", {}}}},
      {"track header cut at 20", zt::concat({h18, t1, Bytes(20, 7)}), false, -1, 0, progress(2),
       "\nファイル %s 読み込み異常 sts:20\n", {{"rcphdr.$$$", h18}, {"track01.1$$", t1}, {"track02.1$$", {}}}},
      {"event cut at 2", zt::concat({h18, t1, zt::track({N, N2}), {0x3C, 9}}), false, -1, 0, progress(2),
       "\nファイル %s 読み込み異常 sts:2\n",
       {{"rcphdr.$$$", h18}, {"track01.1$$", t1}, {"track02.1$$", {}}}},
      {"track ends before its end event", zt::concat({h18, t1, zt::track({N, SAME})}), false, -1, 0, progress(2),
       "\nファイル %s 読み込み異常 sts:0\n",
       {{"rcphdr.$$$", h18}, {"track01.1$$", t1}, {"track02.1$$", {}}}},
  };
  for (const Case& c : cases) {
    zt::TempDir dir, tmp;
    std::string input = dir / "SONG.RCP";
    zt::write_file(input, c.song);
    // A run that writes track03.1$$ must replace all 200 bytes, although its own track is shorter.
    zt::write_file(tmp / "track03.1$$", stale);  // left by an earlier run
    Pass1 r = run_pass1(input, tmp.path, c.no_expand);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    std::string err = zt::with_name(c.err, input);
    EXPECT_EQ(r.err, zt::sjis(err)) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(r.track_total, c.tracks_split) << c.what;
    }
    Files expected = c.files;
    // emplace adds the stale file only when the case does not list that name itself. Thus a run of
    // 18 tracks must have rewritten it, while a run at stage 3 or one that failed on track 2 must
    // have left it alone.
    expected.emplace("track03.1$$", stale);
    EXPECT_EQ(dir_contents(tmp), expected) << c.what;
  }
}

// Without a separator at its end, TMP is joined to the names as it stands.
TEST(SplitSong, PrefixWithoutSeparator) {
  zt::TempDir dir, tmp;
  std::vector<Bytes> tracks = numbered(18);
  zt::write_file(dir / "SONG.RCP", zt::song(tracks));
  // The prefix ends in WORK, so the names become WORKrcphdr.$$$, WORKtrack01.1$$ and so on, in tmp
  // itself and not in a folder below it.
  Pass1 r = run_pass1(dir / "SONG.RCP", tmp / "WORK", false);
  ASSERT_EQ(r.status, 0) << r.err;
  Files expected;
  for (auto& [name, bytes] : split_whole(zt::song_header(), tracks, 1)) expected["WORK" + name] = bytes;
  EXPECT_EQ(dir_contents(tmp), expected);
}

}  // namespace
