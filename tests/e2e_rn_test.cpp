/*
 * Converts a small two-track song once with -rn and -t480 and compares the exit status, both
 * output streams, every byte of the written song and the files left behind with literal values.
 */
#include <gtest/gtest.h>

#include "support/run.h"
#include "support/songs.h"

namespace {

using zt::BAR;
using zt::Bytes;
using zt::END;

// The built program on a small two-track song, without expansion, to 480.
TEST(EndToEnd, TwoTrackSongWithoutExpansionTo480) {
  constexpr uint8_t A = 0x40, va = 0x50, B = 0x43, vb = 0x60, n = 0x3C, v = 0x64;
  zt::TempDir dir, tmp;
  // The first note sounds for 96 ticks but steps only 48, so it still holds when the second
  // starts. Ten times finer, its step of 480 splits into 192 + 192 + 96, and the other 480 of its
  // gate run as zero-step notes beside the second note's pieces. A gate of 193 on a step of 192
  // reaches into the next piece.
  zt::write_file(dir / "SONG.RCP",
                 zt::song({zt::track({{A, 48, 96, va}, {B, 48, 40, vb}, BAR, END}, 3),
                           zt::track({{0xE6, 50, 0x11, 0x22}, {n, 1, 1, v}, {0xFC, 0, 0, 0}, END}, 20)}));

  zt::RunResult r = zt::run_binary({"-rn", "-t480", "SONG", "OUT"}, tmp.path, dir.path);

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, zt::banner() +
                       "\npass1\n"
                       "T01 T02 T03 \n"
                       "pass2 nothing\n"
                       "pass3 nothing\n"
                       "pass4\n"
                       "T01 T02 \n"
                       "\n"
                       "NOW MAKING FILE OUT.RCP\n"
                       "\n"
                       "Convert end\n");

  Bytes header = zt::song_header(0x12);
  // 480 is 0x1E0: the low byte goes here, the high byte to 487.
  header[448] = 0xE0;
  header[486] = 0x12;
  header[487] = 0x01;
  // Ten events of two characters fill 40 bytes after the 44-byte track header, so the first
  // converted event sits at 84, or 0x54.
  const Bytes comment = zt::events_bytes({{0xF6, 0, 'T', 'I'}, {0xF7, 0, 'M', 'E'}, {0xF7, 0, 'B', 'A'},
                                          {0xF7, 0, 'S', 'E'}, {0xF7, 0, ' ', '4'}, {0xF7, 0, '8', '0'},
                                          {0xF7, 0, ' ', ' '}, {0xF7, 0, ' ', ' '}, {0xF7, 0, ' ', ' '},
                                          {0xF7, 0, ' ', ' '}});
  // Track 1: 11 events, 128 bytes. Track 2: pass 1 put a measure end before
  // the same-measure event, which now points at position 84; 112 bytes.
  const Bytes expected = zt::concat(
      {header, zt::track({}, 30, 128), comment,
       zt::events_bytes({{A, 192, 193, va}, {A, 192, 193, va}, {A, 96, 97, va}, {A, 0, 193, va}, {B, 192, 193, vb},
                         {A, 0, 193, va}, {B, 192, 193, vb}, {A, 0, 96, va}, {B, 96, 16, vb}, BAR, END}),
       zt::track({}, 200, 112), comment,
       zt::events_bytes({{0xE6, 192, 0x11, 0x22}, {0, 192, 0, 0}, {0, 116, 0, 0}, {n, 10, 10, v}, BAR,
                         {0xFC, 0, 0x54, 0}, END})});
  EXPECT_EQ(zt::hex(zt::read_file(dir / "OUT.RCP")), zt::hex(expected));
  EXPECT_TRUE(tmp.files().empty());
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"OUT.RCP", "SONG.RCP"}));
}

}  // namespace
