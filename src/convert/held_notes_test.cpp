#include <gtest/gtest.h>

#include "convert/held_notes.h"
#include "convert/workspace.h"
#include "support/conversion.h"

namespace {

using zt::Bytes;
using zt::ConversionCase;
using zt::END;
using zt::Event;

constexpr uint8_t n = 0x3C, m = 0x3E, v = 0x64;
constexpr uint8_t d = 0x30, dv = 0x41;  // a deferred note
constexpr uint8_t c = 0x48, cv = 0x71;  // the current note beside it

// The workspace of the direct tests, and the job it is taken for.
zanto::Job job;
zanto::Workspace w;

// One workspace entry for the direct tests: code, step still to write, state.
struct Entry {
  uint8_t code;
  int16_t step;
  uint8_t state = 0;
};

// Loads the entries and an end of track after them, unless they hold one.
void load(const std::vector<Entry>& entries) {
  zanto::free_workspace(w);
  ASSERT_EQ(zanto::alloc_workspace(job, w), 0);
  size_t end = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    w.ev_buf[i][0] = entries[i].code;
    w.step_buf[i] = entries[i].step;
    w.state_buf[i] = entries[i].state;
    if (entries[i].code == 0xFE && end == entries.size()) end = i;
  }
  if (end == entries.size()) {
    w.ev_buf[end][0] = 0xFE;
    w.state_buf[end] = 2;
  }
  zanto::begin_held_notes(w, static_cast<int>(end));
}

TEST(LookAhead, SumsPiecesWhileBelow255) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    int start;
    int16_t sum;
  };
  const Case cases[] = {
      {"300 ticks left: one piece of 192", {{n, 300}}, 0, 192},
      {"100 then 155", {{n, 100}, {m, 155}}, 0, 100},
      {"100 then 154", {{n, 100}, {m, 154}}, 0, 254},
      {"50 then 250: one piece of 192 more", {{n, 50}, {m, 250}}, 0, 242},
      {"codes that take no time add nothing, however large their byte",
       {{n, 50}, {0xFD, 200}, {0xFC, 200}, {0xF9, 200}, {0xF8, 200}, {0xF5, 200}, {0xF6, 200}, {0xF7, 200}, {m, 100}},
       0, 150},
      {"finished events add nothing", {{n, 50}, {m, 200, 1}, {n, 100}}, 0, 150},
      {"the start index is the first event counted", {{n, 500}, {m, 40}, {n, 30}}, 1, 70},
      {"the scan stops at the end of track: nothing past it counts", {{n, 40}, {0xFE, 200, 2}, {m, 30}}, 0, 40},
  };
  for (const Case& k : cases) {
    load(k.entries);
    EXPECT_EQ(zanto::look_ahead_steps(w, k.start), k.sum) << k.name;
  }
  zanto::free_workspace(w);
}

// Two held notes and a deferred one between them. The first call writes
// all three, in index order: the held notes because 255 ticks have passed
// since the start of the piece they were written before (250 + 60 and 200 +
// 60), the deferred one because it ends within the current note. The one
// left, written again before this piece, is due once 255 ticks have passed
// again: not at 120, 180 or 240, but at 300.
TEST(ContinueHeldNotes, WritesWhatIsDueInIndexOrder) {
  constexpr uint8_t a = 0x40, va = 0x50, b = 0x43, vb = 0x60;
  load({{a, 0}, {d, 0}, {b, 0}, {c, 60}});
  w.ev_buf[0][3] = va;
  w.ev_buf[1][3] = dv;
  w.ev_buf[2][3] = vb;
  w.gate_buf[0] = 300;  // 60 ahead of it, then the end: written with 61, 240 left
  w.gate_buf[1] = 20;
  w.gate_buf[2] = 100;
  w.gate_buf[3] = 60;
  zanto::hold_note(w, 0, 250);
  zanto::defer_note(w, 1);
  zanto::hold_note(w, 2, 200);

  std::vector<uint8_t> image(zanto::TRACK_IMAGE_SIZE);
  zanto::TrackOut out{image.data(), 0};
  zanto::continue_held_notes(w, out, 3);
  ASSERT_EQ(out.size, 12u);
  EXPECT_EQ(zt::hex(Bytes(image.begin(), image.begin() + 12)),
            zt::hex({a, 0, 61, va, d, 0, 20, dv, b, 0, 100, vb}));
  EXPECT_EQ(w.gate_buf[0], 240);
  EXPECT_EQ(w.state_buf[0], 0);
  EXPECT_EQ(w.state_buf[1], 1);
  EXPECT_EQ(w.state_buf[2], 1);
  for (int call = 2; call <= 4; ++call) {
    zanto::continue_held_notes(w, out, 3);
    EXPECT_EQ(out.size, 12u) << "call " << call;
  }
  zanto::continue_held_notes(w, out, 3);
  ASSERT_EQ(out.size, 16u);
  EXPECT_EQ(zt::hex(Bytes(image.begin() + 12, image.begin() + 16)), zt::hex({a, 0, 240, va}));
  EXPECT_EQ(w.state_buf[0], 1);
  zanto::free_workspace(w);
}

// Held and deferred notes through whole conversions, each worked out by hand.
TEST(ContinueHeldNotes, EdgeCases) {
  const ConversionCase cases[] = {
      // Written with 196 (195 ahead: 3 and a piece of 192); 195 and 60 make 255.
      {"the elapsed time reaches exactly 255: written again", "-t144",
       {{{{n, 1, 255, v}, {m, 84, 0, v}, END},
         {{n, 3, 196, v}, {m, 192, 0, v}, {n, 0, 61, v}, {m, 60, 0, v}, {n, 192, 193, v}, {n, 192, 193, v},
          {n, 192, 126, v}, END}}}},
      // 2, 192 and 60 make 254: not yet; the next piece, 256 left: 2 + 1.
      {"the elapsed time reaches 254: not yet; 256 left gives the look-ahead plus one", "",
       {{{{n, 1, 255, v}, {m, 126, 0, v}, {m, 1, 0, v}, END},
         {{n, 2, 255, v}, {m, 192, 0, v}, {m, 60, 0, v}, {n, 0, 3, v}, {m, 2, 0, v}, {n, 192, 193, v},
          {n, 192, 62, v}, END}}}},
      {"exactly 255 left when written again: gate 255, finished", "-t144",
       {{{{n, 1, 150, v}, {m, 84, 0, v}, END}, {{n, 3, 196, v}, {m, 192, 0, v}, {n, 0, 255, v}, {m, 60, 0, v}, END}}}},
      {"a deferred gate of 100 beside 480 and 480: once, gate 101", "-t480",
       {{{{d, 0, 10, dv}, {c, 48, 48, cv}, END},
         {{d, 0, 101, dv}, {c, 192, 193, cv}, {c, 192, 193, cv}, {c, 96, 96, cv}, END}}}},
      {"a deferred gate of 300 beside 600 and 600: 193, then 109", "-t480",
       {{{{d, 0, 30, dv}, {c, 60, 60, cv}, END},
         {{d, 0, 193, dv}, {c, 192, 193, cv}, {d, 0, 109, dv}, {c, 192, 193, cv}, {c, 192, 193, cv}, {c, 24, 24, cv},
          END}}}},
      {"a deferred gate of 400 beside 480 and 480: 193, 193, then its exact 16", "-t480",
       {{{{d, 0, 40, dv}, {c, 48, 48, cv}, END},
         {{d, 0, 193, dv}, {c, 192, 193, cv}, {d, 0, 193, dv}, {c, 192, 193, cv}, {d, 0, 16, dv}, {c, 96, 96, cv},
          END}}}},
      {"several deferred notes go out in index order", "",
       {{{{0x30, 0, 10, 1}, {0x34, 0, 20, 2}, {0x37, 0, 5, 3}, {c, 30, 30, cv}, END},
         {{0x30, 0, 20, 1}, {0x34, 0, 40, 2}, {0x37, 0, 10, 3}, {c, 60, 60, cv}, END}}}},
      {"a deferred note before a command: its whole gate, finished", "",
       {{{{d, 0, 50, dv}, {0xE6, 10, 1, 2}, END}, {{d, 0, 100, dv}, {0xE6, 20, 1, 2}, END}}}},
      {"a deferred note before a command: the held gate, then held to the end", "-t480",
       {{{{d, 0, 60, dv}, {0xE6, 10, 1, 2}, END},
         {{d, 0, 101, dv}, {0xE6, 100, 1, 2}, {d, 192, 193, dv}, {d, 192, 193, dv}, {d, 192, 116, dv}, END}}}},
      // Track 1 ends with nothing held; track 2's unfinished notes lie below
      // where track 1's lay.
      {"every track scans for unfinished notes from its first event", "",
       {{{{n, 1, 1, v}, {n, 1, 1, v}, {d, 0, 10, dv}, {c, 10, 10, cv}, END},
         {{n, 2, 2, v}, {n, 2, 2, v}, {d, 0, 20, dv}, {c, 20, 20, cv}, END}},
        {{{0x40, 0, 50, 1}, {0x43, 0, 150, 2}, END}, {{0x40, 0, 100, 1}, {0x43, 192, 193, 2}, {0x43, 192, 108, 2}, END}}}},
  };
  for (const ConversionCase& k : cases) zt::expect_conversion(k);
}

}  // namespace
