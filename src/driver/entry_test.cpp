#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/fault.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::Bytes;
using zt::END;
using zt::Event;

constexpr Event N = {0x3C, 48, 40, 100};
constexpr Event SAME = {0xFC, 0x00, 0x00, 0x00};

// Entries of a directory other than "." and "..".
int entries(const std::string& dir) {
  int n = 0;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    ::closedir(d);
  }
  return n;
}

std::string pass1(int n) { return "\npass1\n" + zt::progress_tags(1, n); }

// Every track: a note, then a same-measure event inside the open measure.
Bytes fault_song(int tracks, uint8_t count_byte = 0x12) {
  std::vector<Bytes> t;
  for (int i = 1; i <= tracks; ++i) t.push_back(zt::track({{0x3C, static_cast<uint8_t>(i), 40, 100}, SAME, END}));
  return zt::song(t, count_byte);
}

// A failed run prints one message after the progress so far, ends with 1 and
// leaves no work file, whichever call failed.
TEST(Entry, EveryFailureThroughTheFaultSeam) {
  const std::string no_memory = "\nメモリが足りません\n";
  const std::string cannot_create = "\nテンポラリファイルが作成できません\n";
  const std::string sts_minus1 = "\nファイル %s 読み込み異常 sts:-1\n";
  const std::string in = "<input>";  // the input's full name
  const std::string rn_pass4 = pass1(18) + "\npass2 nothing\npass3 nothing\npass4\nT01 ";
  const Bytes h = zt::song_header();
  const Bytes t1 = zt::track({N, END});

  struct Case {
    const char* what;
    const char* call;
    long nth;  // 0: no fault, the song alone fails
    std::string path;
    Bytes song;
    std::vector<std::string> options;
    std::string tmp_tail;  // joined to the TMP directory
    std::string err;       // %s: the input's name
    std::string progress;  // standard output after the banner
    std::vector<std::string> left;  // in TMP afterwards
  };
  const Bytes s18 = fault_song(18);
  // A first track of 20,000 events: more than a block of the song, more than
  // a block of a track's work file.
  std::vector<Event> many(20001, N);
  many.back() = END;
  const Bytes big = zt::song({zt::track(many), t1});
  std::vector<Case> cases = {
      {"signature open", "open", 1, in, s18, {}, "", "\nファイル %s がみつかりません\n", "", {}},
      {"signature read", "read", 1, in, s18, {}, "", "\nファイル %s が読み込めません\n", "", {}},
      {"probe fails: .R36 missing", "open", 1, in, s18, {}, "", "\nファイル %s がみつかりません\n", "", {}},
      {"input open in pass 1", "open", 3, in, s18, {}, "", "\nファイル %s オープンできません\n", "\npass1\n", {}},
      {"header work file create", "open", 1, "rcphdr.$$$", s18, {}, "", cannot_create, "\npass1\n", {}},
      {"TMP directory missing", "open", 0, "", s18, {}, "missing/", cannot_create, "\npass1\n", {}},
      {"song read block", zanto::FAULT_ALLOC, 8, "", s18, {}, "", no_memory, "\npass1\n", {}},
      {"song header read", "read", 3, in, s18, {}, "", "\nファイル %s 読み込み異常\n", "\npass1\n", {}},
      {"song header short", "read", 0, in, Bytes(h.begin(), h.begin() + 600), {}, "",
       "\nファイル %s 読み込み異常\n", "\npass1\n", {}},
      {"song header write", "write", 1, "rcphdr.$$$", s18, {}, "", cannot_create, "\npass1\n", {}},
      {"track work file create", "open", 1, "track05.1$$", s18, {}, "", cannot_create, pass1(5), {}},
      {"track work file create -rn", "open", 1, "track05.3$$", s18, {"-rn"}, "", cannot_create, pass1(5),
       {}},
      {"track image", zanto::FAULT_ALLOC, 9, "", s18, {}, "", no_memory, pass1(1), {}},
      {"song read past its first block", "read", 3, in, big, {}, "", sts_minus1, pass1(1), {}},
      {"track write when its block fills", "write", 1, "track01.1$$", big, {}, "", cannot_create, pass1(1),
       {}},
      {"track header cut at 20", "read", 0, in, zt::concat({h, t1, Bytes(20, 1)}), {}, "",
       "\nファイル %s 読み込み異常 sts:20\n", pass1(2), {}},
      {"track header write", "write", 1, "track05.1$$", s18, {}, "", cannot_create, pass1(5), {}},
      {"event cut at 2", "read", 0, in, zt::concat({h, t1, zt::track({N}), {0x3C, 1}}), {}, "",
       "\nファイル %s 読み込み異常 sts:2\n", pass1(2), {}},
      {"event missing", "read", 0, in, zt::concat({h, t1, zt::track({N})}), {}, "",
       "\nファイル %s 読み込み異常 sts:0\n", pass1(2), {}},
      {"empty work file of a missing track", "unlink", 1, "track19.1$$", fault_song(18, 0x24), {}, "",
       "\nテンポラリファイル削除エラー\n", pass1(19), {}},
      {"removal after a failure fails quietly", "unlink", 1, "rcphdr.$$$",
       zt::concat({h, t1, zt::track({N})}), {}, "", "\nファイル %s 読み込み異常 sts:0\n", pass1(2), {"rcphdr.$$$"}},
      {"pass 2 output create", "open", 1, "track07.2$$", s18, {}, "", cannot_create,
       pass1(18) + "\npass2\n" + zt::progress_tags(1, 7), {}},
      {"converted track write", "write", 1, "track01.4$$", s18, {"-rn"}, "", cannot_create, rn_pass4, {}},
  };
  for (int n = 1; n <= 7; ++n) {  // the seven arrays of the workspace
    cases.push_back({"workspace", zanto::FAULT_ALLOC, n, "", s18, {}, "", no_memory, "", {}});
  }

  for (const Case& c : cases) {
    zt::TempDir dir, tmp;
    std::string input = dir / "SONG.RCP";
    zt::write_file(input, c.song);
    std::vector<std::string> args = c.options;
    args.push_back(dir / "SONG");
    args.push_back(dir / "OUT");
    if (c.nth > 0) zanto::fault_arm(c.call, c.nth, c.path == in ? input : c.path);
    zt::RunResult r = zt::run_in_process(args, tmp.path + c.tmp_tail);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    // The look whether the .RCP is there, failed, goes on to the .R36.
    std::string named = std::string_view(c.call) == "open" && c.nth == 1 && c.path == in ? dir / "SONG.R36" : input;
    std::string err = zt::sjis(zt::with_name(c.err, named));
    EXPECT_TRUE(c.nth == 0 || fired) << c.what << " #" << c.nth;
    EXPECT_EQ(r.status, 1) << c.what << " #" << c.nth;
    EXPECT_EQ(r.err, err) << c.what << " #" << c.nth;
    EXPECT_EQ(r.both, zt::banner() + c.progress + err) << c.what << " #" << c.nth;
    EXPECT_EQ(tmp.files(), c.left) << c.what << " #" << c.nth;
  }
}

// One version of the input: the run looks whether it is there (an open
// closed unread), opens it for the signature check and once more to read it whole, before any work file exists; no pass opens or
// reads it again, so a song replaced or rewritten meanwhile cannot be mixed in.
TEST(Entry, TheInputIsReadOnceBeforeAnyWorkFile) {
  for (const char* option : {"-t480", "-rn"}) {
    zt::TempDir dir, tmp;
    const std::string input = dir / "SONG.RCP";
    zt::write_file(input, fault_song(18));
    zanto::fault_record_start();
    zt::RunResult r = zt::run_in_process({option, dir / "SONG", dir / "OUT"}, tmp.path);
    std::vector<zanto::FaultRecord> calls = zanto::fault_recorded();
    zanto::fault_disarm();
    ASSERT_EQ(r.status, 0) << r.err;
    int opens = 0;  // that read the input; the look whether it is there reads nothing
    bool work_begun = false, unread = false;
    for (const zanto::FaultRecord& call : calls) {
      if (call.call == "open" && call.path.find("$$") != std::string::npos) work_begun = true;
      if (call.path != input) continue;
      EXPECT_FALSE(work_begun) << option << ": " << call.call << " of the input in a pass";
      if (call.call == "read" && unread) ++opens;
      unread = call.call == "open" || (unread && call.call != "read" && call.call != "close");
    }
    EXPECT_TRUE(work_begun) << option;
    EXPECT_EQ(opens, 2) << option;
  }
}

// Pass 1 fails while it writes track 5: the header work file and all four
// names of tracks 1 to 5 go, and nothing of a later track is touched.
TEST(Entry, FailureInTrack5RemovesTracks1To5) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", fault_song(18));
  const Bytes stale = {9, 9, 9};
  for (const char* name : {"track02.2$$", "track05.3$$", "track05.4$$", "track06.1$$", "track06.4$$"}) {
    zt::write_file(tmp / name, stale);
  }
  zanto::fault_arm("write", 1, "track05.1$$");
  zt::RunResult r = zt::run_in_process({dir / "SONG", dir / "OUT"}, tmp.path);
  zanto::fault_disarm();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, zt::sjis("\nテンポラリファイルが作成できません\n"));
  EXPECT_EQ(tmp.files(), (std::vector<std::string>{"track06.1$$", "track06.4$$"}));
  EXPECT_FALSE(zt::file_exists(dir / "OUT.RCP"));
}

// The console of whole runs, and the work directory left empty.
TEST(Entry, ConsoleOfCompleteRuns) {
  struct Case {
    std::vector<std::string> options;
    int tracks;
    uint8_t count_byte;
    std::string passes;  // after the banner, up to the closing lines
  };
  const Case cases[] = {
      {{}, 18, 0x12,
       pass1(18) + "\npass2\n" + zt::progress_tags(1, 18) + "\npass3\n" + zt::progress_tags(1, 18) + "\npass4\n" + zt::progress_tags(1, 18)},
      {{"-RN"}, 18, 0x12, pass1(18) + "\npass2 nothing\npass3 nothing\npass4\n" + zt::progress_tags(1, 18)},
      {{"-t480", "-rn"}, 36, 0x24, pass1(36) + "\npass2 nothing\npass3 nothing\npass4\n" + zt::progress_tags(1, 36)},
      {{"-t60"}, 36, 0x24,
       pass1(36) + "\npass2\n" + zt::progress_tags(1, 36) + "\npass3\n" + zt::progress_tags(1, 36) + "\npass4\n" + zt::progress_tags(1, 36)},
  };
  for (const Case& c : cases) {
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", fault_song(c.tracks, c.count_byte));
    std::vector<std::string> args = c.options;
    args.push_back(dir / "SONG");
    args.push_back(dir / "OUT");
    zt::RunResult r = zt::run_in_process(args, tmp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, zt::banner() + c.passes + "\n\nNOW MAKING FILE " + dir / "OUT.RCP" + "\n\nConvert end\n");
    EXPECT_TRUE(tmp.files().empty());
  }
}

// Work-file paths have no length limit: a TMP of 200 characters converts the
// same as a short one.
TEST(Entry, LongTmpPrefix) {
  zt::TempDir dir, base;
  zt::write_file(dir / "SONG.RCP", fault_song(18));
  std::string prefix = base.path;
  while (prefix.size() < 200) {
    prefix += std::string(std::min<size_t>(60, 199 - prefix.size()), 'd') + "/";
    ASSERT_EQ(::mkdir(prefix.c_str(), 0755), 0) << prefix;
  }
  ASSERT_EQ(prefix.size(), 200u);
  zt::RunResult long_run = zt::run_in_process({dir / "SONG", dir / "LONG"}, prefix);
  EXPECT_EQ(long_run.status, 0) << long_run.err;
  zt::TempDir short_tmp;
  ASSERT_EQ(zt::run_in_process({dir / "SONG", dir / "SHORT"}, short_tmp.path).status, 0);
  EXPECT_EQ(zt::read_file(dir / "LONG.RCP"), zt::read_file(dir / "SHORT.RCP"));
  EXPECT_EQ(entries(prefix), 0);
}

}  // namespace

namespace {

// A long song, so that two runs started together overlap.
Bytes long_song(uint8_t note) {
  std::vector<Bytes> tracks;
  for (int t = 0; t < 36; ++t) {
    std::vector<Event> events;
    for (int i = 0; i < 400; ++i) {
      events.push_back({static_cast<uint8_t>(note + i % 12), static_cast<uint8_t>(12 + t), 10, 90});
      if (i % 8 == 7) events.push_back(zt::BAR);
    }
    events.push_back(END);
    tracks.push_back(zt::track(events, 4));
  }
  return zt::song(tracks, 0x24);
}

// Two runs on one TMP take turns on the work directory; each writes what it
// writes alone, and no work file or lock file remains.
TEST(Entry, RunsSharingTmpTakeTurns) {
  zt::TempDir dir, tmp, alone;
  zt::write_file(dir / "A.RCP", long_song(0x30));
  zt::write_file(dir / "B.RCP", long_song(0x48));
  for (const char* name : {"A", "B"}) {
    zt::RunResult r = zt::run_binary({"-t192", dir / name, dir / (std::string(name) + "1")}, alone.path);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* options : {"-t192", "-T192"}) {
    zt::Child a = zt::start_binary({options, dir / "A", dir / "A2"}, tmp.path);
    zt::Child b = zt::start_binary({options, dir / "B", dir / "B2"}, tmp.path);
    zt::RunResult ra = zt::finish_binary(a), rb = zt::finish_binary(b);
    EXPECT_EQ(ra.status, 0) << ra.err;
    EXPECT_EQ(rb.status, 0) << rb.err;
    EXPECT_EQ(ra.err + rb.err, "");
    EXPECT_TRUE(zt::read_file(dir / "A2.RCP") == zt::read_file(dir / "A1.RCP")) << options;
    EXPECT_TRUE(zt::read_file(dir / "B2.RCP") == zt::read_file(dir / "B1.RCP")) << options;
    EXPECT_TRUE(tmp.files().empty());
  }
}

}  // namespace
