#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/passes.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::BAR;
using zt::Bytes;
using zt::END;
using zt::Event;
using zt::cat;
using zt::times;
using zt::REPEAT_START;
using zt::repeat_end;
using zt::same_measure;
using zt::sjis;

const Event X = {0x3C, 10, 5, 100};
const Event Y = {0x3E, 12, 6, 90};
const Event Z = {0x40, 14, 7, 80};
const Event BAR_DATA = {0xFD, 0x30, 0x01, 0x02};  // a measure end whose other bytes are not zero

// A pass-3 work file: the track header as built, its length field holding the
// file's own size, then the events.
Bytes stage3(const std::vector<Event>& events, uint8_t st_plus) {
  return zt::track(events, st_plus, static_cast<uint16_t>(44 + 4 * events.size()));
}

struct ExpandCase {
  const char* name;
  std::vector<Event> in;
  std::vector<Event> want;
};

// Track 1 of an 18-track song through passes 1 to 3.
TEST(Expansion, SameMeasuresAndRepeats) {
  const ExpandCase cases[] = {
      {"X Y Z: inserted measure end, then measure 2 copies measure 0",
       {X, BAR, Y, same_measure(0), Z, BAR, same_measure(2), END},
       {X, BAR, Y, BAR, X, BAR, Z, BAR, X, BAR, END}},
      {"X Y Z: the second reference naming 3 reads Z where pass 1 moved it",
       {X, BAR, Y, same_measure(0), Z, BAR, same_measure(3), END},
       {X, BAR, Y, BAR, X, BAR, Z, BAR, Z, BAR, END}},
      {"reference right after a measure end, measure end copied byte for byte",
       {X, BAR_DATA, same_measure(0), END},
       {X, BAR_DATA, X, BAR_DATA, END}},
      {"number past the current measure copies measure 0",
       {X, BAR, Y, BAR, same_measure(3), END},
       {X, BAR, Y, BAR, X, BAR, END}},
      {"ten-bit number past the current measure copies measure 0",
       {X, BAR, Y, BAR, same_measure(515), END},
       {X, BAR, Y, BAR, X, BAR, END}},
      {"number equal to the current measure is kept: a lone measure end",
       {X, BAR, same_measure(1), END},
       {X, BAR, BAR, END}},
      {"own measure after an inserted measure end",
       {X, same_measure(1), END},
       {X, BAR, BAR, END}},
      {"track that starts with a reference",
       {same_measure(5), X, END},
       {BAR, X, END}},
      {"bits of bytes 2 and 3 above the number name nothing",
       {X, BAR, Y, BAR, same_measure(1, 0xFC, 0x12), END},
       {X, BAR, Y, BAR, Y, BAR, END}},
      {"a reference to a reference copies the real measure",
       {X, BAR, Y, BAR, same_measure(0), same_measure(2), END},
       {X, BAR, Y, BAR, X, BAR, X, BAR, END}},
      {"repeat inside a copied measure is expanded in both places",
       {X, REPEAT_START, Y, repeat_end(2), BAR, same_measure(0), END},
       {X, Y, Y, BAR, X, Y, Y, BAR, END}},
      {"count 3", {REPEAT_START, X, Y, repeat_end(3), Z, END}, {X, Y, X, Y, X, Y, Z, END}},
      {"count 1", {REPEAT_START, X, Y, repeat_end(1), Z, END}, {X, Y, Z, END}},
      {"count 0", {REPEAT_START, X, Y, repeat_end(0), Z, END}, {X, Y, Z, END}},
      {"repeat end with none open is dropped", {X, repeat_end(3), Y, END}, {X, Y, END}},
      {"unclosed repeat start is dropped", {X, REPEAT_START, Y, Z, END}, {X, Y, Z, END}},
      {"empty block adds nothing", {X, REPEAT_START, repeat_end(9), Y, END}, {X, Y, END}},
      {"nested repeats multiply inside out",
       {REPEAT_START, X, REPEAT_START, Y, repeat_end(2), Z, repeat_end(2), END},
       {X, Y, Y, Z, X, Y, Y, Z, END}},
      {"a second repeat end after the nest closed is dropped",
       {REPEAT_START, X, repeat_end(2), repeat_end(2), END},
       {X, X, END}},
      {"count 255", {REPEAT_START, X, repeat_end(255), END}, cat({times(255, X), {END}})},
      {"measure ends inside a block are copied", {REPEAT_START, X, BAR, repeat_end(2), Y, END}, {X, BAR, X, BAR, Y, END}},
      {"only the end of track", {END}, {END}},
  };
  for (const ExpandCase& c : cases) {
    zt::TempDir tmp;
    std::vector<Bytes> tracks = zt::empty_tracks(18);
    tracks[0] = zt::track(c.in, 7, 0xBEEF);
    zt::ExpansionResult r = zt::run_expansion(zt::song(tracks), tmp);
    ASSERT_EQ(r.expand, 0) << c.name << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(zt::hex(r.tracks.at(0)), zt::hex(stage3(c.want, 7))) << c.name;
  }
}

// Several tracks: each is framed by its end event (the length fields are
// wrong on purpose), has measure slots of its own, and leaves only its
// pass-3 work file behind.
TEST(Expansion, EveryTrackFramedAndExpandedOnItsOwn) {
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track({X, BAR, same_measure(0), END}, 1, 0x0102);
  tracks[1] = zt::track({Y, BAR, Z, BAR, same_measure(1), END}, 2, 0xFFFF);
  tracks[2] = zt::track({REPEAT_START, X, repeat_end(2), END}, 3, 4);
  std::vector<Bytes> want;
  want.push_back(stage3({X, BAR, X, BAR, END}, 1));
  want.push_back(stage3({Y, BAR, Z, BAR, Z, BAR, END}, 2));
  want.push_back(stage3({X, X, END}, 3));
  for (int t = 4; t <= 18; ++t) want.push_back(stage3({END}, 0));

  zt::TempDir tmp;
  zt::ExpansionResult r = zt::run_expansion(zt::song(tracks), tmp);
  ASSERT_EQ(r.expand, 0) << r.err;
  EXPECT_EQ(r.out, "\npass1\n" + zt::progress_tags(1, 18) + "\npass2\n" + zt::progress_tags(1, 18) + "\npass3\n" + zt::progress_tags(1, 18) + "\n");
  ASSERT_EQ(r.tracks.size(), want.size());
  for (size_t t = 0; t < want.size(); ++t) EXPECT_EQ(zt::hex(r.tracks[t]), zt::hex(want[t])) << "track " << t + 1;

  std::vector<std::string> files{"rcphdr.$$$"};
  for (int t = 1; t <= 18; ++t) files.push_back((t < 10 ? "track0" : "track") + std::to_string(t) + ".3$$");
  EXPECT_EQ(tmp.files(), files);
}

// The song of the failure rows: track 1 has a same-measure event inside an
// open measure and a repeat, track 2 one note.
std::vector<Bytes> fault_song_tracks() {
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track({X, BAR, Y, same_measure(0), REPEAT_START, Z, repeat_end(2), END});
  tracks[1] = zt::track({X, END});
  return tracks;
}

struct FaultCase {
  const char* call;
  long nth;
  std::string path_part;
  std::string err;     // %s stands for the input name
  int pass;            // 2 or 3: the pass that fails
  int failing_track;   // 0: before any tag
};

TEST(Expansion, FailuresEndTheRunWithTheirMessage) {
  const std::vector<Bytes> tracks = fault_song_tracks();
  const std::string missing = sjis("\nテンポラリファイルがありません\n");
  const std::string cannot_create = sjis("\nテンポラリファイルが作成できません\n");
  const std::string read_tmp = sjis("\nテンポラリファイル読み込み異常\n");
  const std::string delete_tmp = sjis("\nテンポラリファイル削除エラー\n");

  // The song is read once, before pass 1; pass 2 reads its tracks again
  // from those bytes, and no call of it touches the input. Each pass makes
  // each work file (its first open) and writes it in one call, and opens the
  // one before it again (its second open) and reads it in one; pass 2 places
  // a read in the pass-1 work file (lseek) for the measure that the
  // same-measure event names, and that read fails with it.
  const FaultCase cases[] = {
      {"open", 2, "track01.1$$", missing, 2, 1},
      {"open", 1, "track01.2$$", cannot_create, 2, 1},
      {"lseek", 1, "track01.1$$", read_tmp, 2, 1},
      {"read", 1, "track01.1$$", read_tmp, 2, 1},
      {"write", 1, "track01.2$$", cannot_create, 2, 1},
      {"unlink", 1, "track01.1$$", delete_tmp, 2, 1},
      {"write", 1, "track02.2$$", cannot_create, 2, 2},
      {"unlink", 1, "track02.1$$", delete_tmp, 2, 2},
      {"open", 2, "track01.2$$", missing, 3, 1},
      {"open", 1, "track01.3$$", cannot_create, 3, 1},
      {"read", 1, "track01.2$$", read_tmp, 3, 1},
      {"write", 1, "track01.3$$", cannot_create, 3, 1},
      {"unlink", 1, "track01.2$$", delete_tmp, 3, 1},
      {"write", 1, "track02.3$$", cannot_create, 3, 2},
  };
  zt::TempDir songs;
  const std::string input = songs / "SONG.RCP";
  zt::write_file(input, zt::song(tracks));
  const std::string before_pass2 = zt::banner() + "\npass1\n" + zt::progress_tags(1, 18) + "\npass2\n";
  for (const FaultCase& c : cases) {
    zt::TempDir tmp;
    zanto::fault_arm(c.call, c.nth, c.path_part);
    zt::RunResult r = zt::run_in_process({songs / "SONG", songs / "OUT"}, tmp.path);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    std::string row = c.path_part + " call " + c.call + " #" + std::to_string(c.nth);
    EXPECT_TRUE(fired) << row;
    EXPECT_EQ(r.status, 1) << row;
    EXPECT_EQ(r.err, zt::with_name(c.err, input)) << row;
    std::string want_out = c.pass == 2 ? before_pass2 + zt::progress_tags(1, c.failing_track)
                                       : before_pass2 + zt::progress_tags(1, 18) + "\npass3\n" + zt::progress_tags(1, c.failing_track);
    EXPECT_EQ(r.out, want_out) << row;
    EXPECT_EQ(tmp.files(), std::vector<std::string>{}) << row;
    EXPECT_EQ(songs.files(), std::vector<std::string>{"SONG.RCP"}) << row;
  }
}

// Every allocation of passes 2 and 3 that fails ends the run with "not enough
// memory". The passes take their blocks back from the conversion's spares:
// pass 2 finds the track image pass 1 gave back, and pass 3 asks the heap
// once, for the block its first track is read through, and takes the rest
// back. Failing allocations one after the other, the run shows by its
// progress which pass it died in.
TEST(Expansion, EveryFailedAllocationReportsNotEnoughMemory) {
  const std::vector<Bytes> tracks = fault_song_tracks();
  zt::TempDir songs;
  zt::write_file(songs / "SONG.RCP", zt::song(tracks));
  const std::string no_memory = sjis("\nメモリが足りません\n");
  const std::string pass2 = zt::banner() + "\npass1\n" + zt::progress_tags(1, 18) + "\npass2\n";
  const std::string pass3 = pass2 + zt::progress_tags(1, 18) + "\npass3\n";
  int in_pass2 = 0, in_pass3 = 0;
  for (long n = 1;; ++n) {
    zt::TempDir tmp;
    zanto::fault_arm(zanto::FAULT_ALLOC, n);
    zt::RunResult r = zt::run_in_process({songs / "SONG", songs / "OUT"}, tmp.path);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    if (!fired) {
      EXPECT_EQ(r.status, 0) << r.err;
      break;
    }
    ASSERT_LT(n, 1000) << "allocations never ran out";
    EXPECT_EQ(r.status, 1) << n;
    EXPECT_EQ(tmp.files(), std::vector<std::string>{}) << n;
    bool reached3 = r.out.rfind(pass3, 0) == 0, reached2 = r.out.rfind(pass2, 0) == 0;
    if (r.out.find("pass4") != std::string::npos || !reached2) continue;
    (reached3 ? in_pass3 : in_pass2)++;
    EXPECT_EQ(r.err, no_memory) << "allocation " << n << (reached3 ? " in pass 3" : " in pass 2");
  }
  EXPECT_EQ(in_pass2, 0);
  EXPECT_EQ(in_pass3, 1);
}

}  // namespace
