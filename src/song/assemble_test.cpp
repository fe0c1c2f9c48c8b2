#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/job.h"
#include "platform/signals.h"
#include "song/track_store.h"
#include "platform/fault.h"
#include "song/assemble.h"
#include "driver/work_store.h"
#include "support/passes.h"
#include "support/conversion.h"
#include "support/timebases.h"

namespace {

using zt::BAR;
using zt::Bytes;
using zt::END;
using zt::Event;

constexpr uint8_t n = 0x3C, v = 0x64;
constexpr uint8_t A = 0x40, va = 0x50;
constexpr uint8_t B = 0x43, vb = 0x60;

// The ten comment events for a timebase.
Bytes comment(int ticks) { return zt::events_bytes(zt::timebase_comment(ticks)); }

// The held-note example at 480, and the song it becomes, written out by hand.
Bytes held_note_song() { return zt::song({zt::track({{A, 48, 96, va}, {B, 48, 40, vb}, BAR, END}, 3)}); }

// 480 is 0x1E0, so byte 448 gets 0xE0 and byte 487 gets 0x01; being above 255, it also has byte
// 486 rewritten.
Bytes held_note_song_at_480() {
  Bytes header = zt::song_header(0x12);
  header[448] = 0xE0;
  header[486] = 0x12;
  header[487] = 0x01;
  // The size 84 + 11 * 4 is a 44-byte track header, ten comment events of 4 bytes and the eleven
  // events below. Times grow tenfold: the first step of 48 becomes 480, split as 192 + 192 + 96,
  // and the second note's length of 40 becomes 400, as 192 + 192 + 16. A piece that goes on has a
  // length one above its step (193 to 192), so that it runs into the next.
  return zt::concat({header, zt::track({}, 30, 84 + 11 * 4), comment(480),
                     zt::events_bytes({{A, 192, 193, va}, {A, 192, 193, va}, {A, 96, 97, va}, {A, 0, 193, va},
                                       {B, 192, 193, vb}, {A, 0, 193, va}, {B, 192, 193, vb}, {A, 0, 96, va},
                                       {B, 96, 16, vb}, BAR, END})});
}

TEST(HeaderPatch, EveryTimebaseForBothKindsOfSong) {
  // Every option, and none (96); byte 448 holds the low 8 bits of the
  // timebase, 487 the high, and 486 is rewritten only above 255, with the
  // count the song's header gave, whatever its name says: an 18-track song
  // named .R36 stays one of 18, a 36-track song named .RCP one of 36, so a
  // reader finds every track (a name's count lost tracks 19 to 36 or
  // declared tracks that are not there).
  std::vector<zt::TimebaseOption> cases{{96, "", 2, 1}};
  cases.insert(cases.end(), std::begin(zt::TIMEBASES), std::end(zt::TIMEBASES));
  // Byte 486 of 0x07 reads as 18 tracks; byte 487 holds a stale value.
  Bytes of18 = zt::song({zt::track({{n, 1, 1, v}, END})}, 0x07);
  of18[487] = 0x05;
  std::vector<Bytes> tracks36 = zt::empty_tracks(36);
  tracks36[0] = tracks36[29] = zt::track({{n, 1, 1, v}, END});
  const Bytes of36 = zt::song(tracks36, 0x24);
  for (const Bytes& input : {of18, of36}) {
    const size_t track_count = input[486] == 0x24 ? 36 : 1;
    for (const std::string ext : {".RCP", ".R36"}) {
      for (const zt::TimebaseOption& c : cases) {
        const std::string option = c.option;
        SCOPED_TRACE(option + " " + ext + " " + std::to_string(track_count) + " tracks");
        zt::TempDir dir, tmp;
        zt::write_file(dir / ("SONG" + ext), input);
        std::vector<std::string> args{"-rn"};
        if (!option.empty()) args.push_back(option);
        args.push_back(dir / "SONG");
        args.push_back(dir / "OUT");
        zt::RunResult r = zt::run_in_process(args, tmp.path);
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes out = zt::read_file(dir / ("OUT" + ext));
        ASSERT_GE(out.size(), 1414u + 84u);
        Bytes expected_header(input.begin(), input.begin() + 1414);
        expected_header[448] = static_cast<uint8_t>(c.ticks % 256);
        expected_header[487] = static_cast<uint8_t>(c.ticks / 256);
        if (c.ticks > 255) expected_header[486] = input[486] == 0x24 ? 0x24 : 0x12;
        EXPECT_EQ(zt::hex(Bytes(out.begin(), out.begin() + 1414)), zt::hex(expected_header));
        EXPECT_EQ(zt::hex(Bytes(out.begin() + 1414 + 44, out.begin() + 1414 + 84)), zt::hex(comment(c.ticks)));
        EXPECT_EQ(zt::split_tracks(out).size(), track_count);
        EXPECT_TRUE(tmp.files().empty());
      }
    }
  }
}

// The assembly on work files made by hand: each track is copied up to its
// first end-of-track record, whatever follows it, and every work file goes.
struct AssemblyRun {
  // What assemble_song or patch_header returned, so a failure is -1 here, while a whole run in the
  // other tests ends with 1.
  int status;
  std::string out, err;
};

AssemblyRun assemble(const zt::TempDir& work, const std::string& output, int tracks) {
  zanto::Job job;
  job.track_total = static_cast<int16_t>(tracks);
  job.output = output;
  zanto::TrackStore store;
  zanto::store_files(store, work.path);
  for (const std::string& name : work.files()) zanto::claim_work_file(store.files, work / name);
  AssemblyRun r{};
  zanto::OutputTarget target;
  target.form = &zanto::FILE_OUTPUT;
  zanto::HeapSpares spares;
  r.status = zanto::assemble_song(job, store, spares, target);
  if (r.status == 0) r.status = zanto::patch_header(job, target);
  r.out = job.log.bytes;
  r.err = zt::failure_text(job);
  zanto::doomed_clear();
  return r;
}

TEST(Assembly, CopiesEachTrackUpToItsFirstEnd) {
  zt::TempDir work, dir;
  Bytes header = zt::song_header(0x12);
  // The last record ends the track by its first byte alone; its other bytes, 1, 2 and 3, must be
  // copied as they are.
  Bytes t1 = zt::track({{n, 2, 2, v}, {0xFE, 1, 2, 3}});
  Bytes t2 = zt::track({END});
  zt::write_file(work / "rcphdr.$$$", header);
  // The extra note and the second end record lie behind the first end and must not reach the song.
  zt::write_file(work / "track01.4$$", zt::concat({t1, zt::events_bytes({{n, 9, 9, v}, END})}));
  zt::write_file(work / "track02.4$$", zt::concat({t2, zt::events_bytes({{0xFE, 7, 7, 7}})}));
  AssemblyRun r = assemble(work, dir / "X.RCP", 2);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n\nNOW MAKING FILE " + (dir / "X.RCP") + "\n\nConvert end\n");
  Bytes patched = header;
  // The job is left at its default timebase, 96 or 0x60. Its high byte is zero, so the track count
  // stays as it was.
  patched[448] = 0x60;
  EXPECT_EQ(zt::hex(zt::read_file(dir / "X.RCP")), zt::hex(zt::concat({patched, t1, t2})));
  EXPECT_TRUE(work.files().empty());
  EXPECT_EQ(dir.files(), std::vector<std::string>{"X.RCP"});
}

TEST(Assembly, WorkFileWithoutEndFailsAndLeavesNoOutput) {
  zt::TempDir work, dir;
  zt::write_file(work / "rcphdr.$$$", zt::song_header(0x12));
  // The file is 48 bytes: a 44-byte header and one note. After the note the next record would end
  // at byte 52, past what was read, so the copy fails.
  zt::write_file(work / "track01.4$$", zt::track({{n, 2, 2, v}}));
  AssemblyRun r = assemble(work, dir / "X.RCP", 1);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.err, zt::sjis("\nテンポラリファイルが読み込みできません\n"));
  // The header item was copied and removed before track 1 failed; a work file goes only after its
  // own copy succeeded.
  EXPECT_EQ(work.files(), std::vector<std::string>{"track01.4$$"});
  EXPECT_TRUE(dir.files().empty());
}

// A failure in the assembly or the header patch of an in-place conversion
// leaves the input as it was, with nothing beside it. The new song is made
// unnamed in the input's folder and known by the folder's path: written in
// one call, then each byte of the patch placed and written, synced, and
// given the input's name.
TEST(SafeOutput, FailedInPlaceConversionKeepsTheInput) {
  struct Case {
    const char* call;
    long nth;
    std::string path;  // empty: the folder
    bool from_then_on = false;
  };
  const Case cases[] = {
      {"write", 1, ""}, {"write", 2, ""}, {"unlink", 1, "track01.4"}, {"fsync", 1, ""},
      {"lseek", 1, ""}, {"write", 4, ""}, {"linkat rename", 1, "SONG.RCP", true},
  };
  const Bytes input = held_note_song();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth) + " on " + c.path);
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", input);
    const std::string folder = dir.path.substr(0, dir.path.size() - 1);
    zanto::fault_arm(c.call, c.nth, c.path.empty() ? folder : c.path, c.from_then_on);
    zt::RunResult r = zt::run_in_process({"-rn", "-t480", dir / "SONG", dir / "SONG"}, tmp.path);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(fired);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(zt::hex(zt::read_file(dir / "SONG.RCP")), zt::hex(input));
    EXPECT_EQ(dir.files(), std::vector<std::string>{"SONG.RCP"});
    EXPECT_TRUE(tmp.files().empty());
  }
}

TEST(SafeOutput, InPlaceConversionReplacesTheInputAndKeepsItsMode) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", held_note_song());
  // 0640 differs from what a new file gets under the common umask 022, which is 0644, so the bits
  // must come from the old file.
  ASSERT_EQ(::chmod((dir / "SONG.RCP").c_str(), 0640), 0);
  zt::RunResult r = zt::run_in_process({"-rn", "-t480", dir / "SONG", dir / "SONG"}, tmp.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(zt::hex(zt::read_file(dir / "SONG.RCP")), zt::hex(held_note_song_at_480()));
  struct stat st;
  ASSERT_EQ(::stat((dir / "SONG.RCP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"SONG.RCP"});
}

TEST(SafeOutput, SymbolicLinkIsWrittenThrough) {
  zt::TempDir dir, real, tmp;
  zt::write_file(dir / "SONG.RCP", held_note_song());
  zt::write_file(real / "song.bin", Bytes{1, 2, 3});
  // The link leads to another directory and a name without the song ending, so a replacement made
  // beside the link instead of beside the real file would show in the listings.
  ASSERT_EQ(::symlink((real / "song.bin").c_str(), (dir / "OUT.RCP").c_str()), 0);
  zt::RunResult r = zt::run_in_process({"-rn", "-t480", dir / "SONG", dir / "OUT"}, tmp.path);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell whether a plain file
  // had taken its place.
  ASSERT_EQ(::lstat((dir / "OUT.RCP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(zt::hex(zt::read_file(real / "song.bin")), zt::hex(held_note_song_at_480()));
  EXPECT_EQ(real.files(), std::vector<std::string>{"song.bin"});
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"OUT.RCP", "SONG.RCP"}));
}

TEST(SafeOutput, ExistingOutputSurvivesAFailedAssembly) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", held_note_song());
  zt::write_file(dir / "OUT.RCP", Bytes{9, 8, 7});
  // The new song is made unnamed in the folder and written in one call.
  zanto::fault_arm("write", 1, dir.path.substr(0, dir.path.size() - 1));
  zt::RunResult r = zt::run_in_process({"-rn", "-t480", dir / "SONG", dir / "OUT"}, tmp.path);
  zanto::fault_disarm();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, zt::sjis("\nファイル " + (dir / "OUT.RCP") + " が作成できません\n"));
  EXPECT_EQ(zt::hex(zt::read_file(dir / "OUT.RCP")), zt::hex(Bytes{9, 8, 7}));
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"OUT.RCP", "SONG.RCP"}));
}

// When no file can be made beside the output, the run stops: nothing is
// written into the output itself, and no new one appears.
TEST(SafeOutput, WithoutATemporaryFileTheRunStops) {
  for (bool existing : {false, true}) {
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", held_note_song());
    if (existing) zt::write_file(dir / "OUT.RCP", Bytes{9, 8, 7});
    // Every open in the folder fails from the one that makes the new song
    // unnamed (after the input's three and the folder's look for its
    // temporaries), the named file it falls back to included.
    zanto::fault_arm("open", 5, dir.path.substr(0, dir.path.size() - 1), true);
    zt::RunResult r = zt::run_in_process({"-rn", "-t480", dir / "SONG", dir / "OUT"}, tmp.path);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(fired);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, zt::sjis("\nファイル " + (dir / "OUT.RCP") + " が作成できません\n"));
    if (existing) {
      EXPECT_EQ(zt::hex(zt::read_file(dir / "OUT.RCP")), zt::hex(Bytes{9, 8, 7}));
    }
    EXPECT_EQ(dir.files(), existing ? (std::vector<std::string>{"OUT.RCP", "SONG.RCP"})
                                    : (std::vector<std::string>{"SONG.RCP"}));
    EXPECT_TRUE(tmp.files().empty());
  }
}

// Names that cannot be opened for writing fail at the moment the output is
// opened, with the message of a file that cannot be created.
TEST(SafeOutput, UnwritableOutputNames) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", held_note_song());
  // A directory under the output's name is not a regular file and cannot be replaced; the second
  // name below fails because its directory does not exist.
  ASSERT_EQ(::mkdir((dir / "OUT.RCP").c_str(), 0755), 0);
  for (const std::string& name : {dir / "OUT", dir / "missing/OUT"}) {
    zt::RunResult r = zt::run_in_process({"-rn", "-t480", dir / "SONG", name}, tmp.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, zt::sjis("\nファイル " + name + ".RCP が作成できません\n"));
    EXPECT_TRUE(tmp.files().empty());
  }
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"OUT.RCP", "SONG.RCP"}));
}

// A converted track past 65535 bytes fails the run before any output is touched.
TEST(SafeOutput, TooLargeTrackTouchesNoOutput) {
  zt::TempDir dir, tmp;
  // 1200 notes of 2550 ticks, each written as 14 events: 67284 bytes.
  std::vector<Event> events(1201, Event{n, 255, 0, v});
  events.back() = END;
  zt::write_file(dir / "SONG.RCP", zt::song({zt::track(events)}));
  zt::write_file(dir / "OUT.RCP", Bytes{9, 8, 7});
  zt::RunResult r = zt::run_in_process({"-rn", "-t480", dir / "SONG", dir / "OUT"}, tmp.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, zt::sjis("\nトラック 1 のデータが大きすぎます\n"));
  // assemble_song prints this line before it does anything else, so its absence shows that the run
  // ended earlier.
  EXPECT_EQ(r.out.find("NOW MAKING FILE"), std::string::npos);
  EXPECT_EQ(zt::hex(zt::read_file(dir / "OUT.RCP")), zt::hex(Bytes{9, 8, 7}));
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"OUT.RCP", "SONG.RCP"}));
  EXPECT_TRUE(tmp.files().empty());
}

}  // namespace
