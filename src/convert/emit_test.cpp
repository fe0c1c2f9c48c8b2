#include <gtest/gtest.h>

#include "support/conversion.h"

namespace {

using zt::BAR;
using zt::ConversionCase;
using zt::END;
using zt::Event;

constexpr uint8_t n = 0x3C, m = 0x3E, v = 0x64;
constexpr uint8_t A = 0x40, va = 0x50;
constexpr uint8_t B = 0x43, vb = 0x60;

// Boundaries of the emission, each worked out by hand.
TEST(Emission, EdgeCases) {
  const ConversionCase cases[] = {
      {"a scaled step of exactly 192 is one event", "", {{{{n, 96, 10, v}, END}, {{n, 192, 20, v}, END}}}},
      {"193 ticks left after a piece go out as 192 and 1", "-t240",
       {{{{n, 77, 0, v}, END}, {{n, 192, 0, v}, {n, 192, 0, v}, {n, 1, 0, v}, END}}}},
      {"a short gate goes with the first piece, the rest have gate 0", "-t480",
       {{{{n, 30, 5, v}, END}, {{n, 192, 50, v}, {n, 108, 0, v}, END}}}},
      {"a gate of exactly 255 past its step is written and finished", "-t240",
       {{{{n, 10, 51, v}, {m, 10, 0, v}, END}, {{n, 50, 255, v}, {m, 50, 0, v}, END}}}},
      {"a gate of 256 past its step becomes a held note", "",
       {{{{n, 25, 128, v}, {m, 25, 0, v}, END}, {{n, 50, 101, v}, {m, 50, 0, v}, {n, 192, 156, v}, END}}}},
      {"a command of step 192 has no filler", "", {{{{0xE6, 96, 1, 2}, END}, {{0xE6, 192, 1, 2}, END}}}},
      {"a command of 385 ticks: fillers of 192 and 1", "-t240",
       {{{{0xE6, 77, 1, 2}, END}, {{0xE6, 192, 1, 2}, {0, 192, 0, 0}, {0, 1, 0, 0}, END}}}},
      {"a command of step 0 is written once and lets a deferred note wait", "",
       {{{{n, 0, 10, v}, {0xE6, 0, 1, 2}, {m, 10, 10, v}, END}, {{0xE6, 0, 1, 2}, {n, 0, 20, v}, {m, 20, 20, v}, END}}}},
      {"a note of step 0 and gate 0 is written at once", "",
       {{{{n, 0, 0, v}, {m, 10, 0, v}, END}, {{n, 0, 0, v}, {m, 20, 0, v}, END}}}},
      {"two measure ends in a row record two slots 4 bytes apart", "",
       {{{{n, 1, 1, v}, BAR, BAR, {0xFC, 2, 0, 0}, {0xFC, 1, 0, 0}, END},
         {{n, 2, 2, v}, BAR, BAR, {0xFC, 2, 0x60, 0}, {0xFC, 1, 0x5C, 0}, END}}}},
      {"a same-measure event inside a measure gets its measure end from pass 1", "",
       {{{{n, 1, 1, v}, {0xFC, 0, 0, 0}, END}, {{n, 2, 2, v}, BAR, {0xFC, 0, 0x54, 0}, END}}}},
      {"a comment start and its run of continuations pass unchanged", "",
       {{{{0xF6, 0, 'a', 'b'}, {0xF7, 0, 'c', 'd'}, {0xF7, 9, 'e', 'f'}, {n, 1, 1, v}, END},
         {{0xF6, 0, 'a', 'b'}, {0xF7, 0, 'c', 'd'}, {0xF7, 9, 'e', 'f'}, {n, 2, 2, v}, END}}}},
      // A continuation with nothing to continue is dropped. Left unfinished,
      // it would be written again as a held note with its data byte replaced.
      {"an orphan continuation before a long note is dropped", "-t480",
       {{{{n, 1, 1, v}, {0xF7, 0, 0x10, 0x20}, {m, 48, 40, v}, END},
         {{n, 10, 10, v}, {m, 192, 193, v}, {m, 192, 193, v}, {m, 96, 16, v}, END}}}},
      {"orphan continuations at the start, after a command and after a measure end are dropped", "",
       {{{{0xF7, 0, 1, 2}, {0xE6, 1, 3, 4}, {0xF7, 0, 5, 6}, BAR, {0xF7, 0, 7, 8}, {n, 1, 1, v}, END},
         {{0xE6, 2, 3, 4}, BAR, {n, 2, 2, v}, END}}}},
  };
  for (const ConversionCase& c : cases) zt::expect_conversion(c);
}

// The workspace is not cleared between tracks: a short track converted after
// a longer one reads the longer one's finished entries past its own end (the
// look-ahead of its deferred chord note runs there), and must come out as if
// it were alone in the song.
TEST(Emission, TrackAfterALongerOneConvertsAsIfFirst) {
  const std::vector<Event> longer(10, Event{n, 1, 1, v});
  std::vector<Event> longer_in = longer;
  longer_in.push_back(END);
  std::vector<Event> longer_out(10, Event{n, 10, 10, v});
  longer_out.push_back(END);
  const std::vector<Event> chord_in{{A, 0, 48, va}, {B, 24, 12, vb}, BAR, END};
  const std::vector<Event> chord_out{{A, 0, 241, va}, {B, 192, 120, vb}, {B, 48, 0, vb},
                                     BAR, {A, 192, 193, va}, {A, 192, 48, va}, END};
  zt::expect_conversion({"the chord after ten notes", "-t480", {{longer_in, longer_out}, {chord_in, chord_out}}});

  zt::Conversion after = zt::convert(zt::song({zt::track(longer_in), zt::track(chord_in)}), {"-rn", "-t480"});
  zt::Conversion alone = zt::convert(zt::song({zt::track(chord_in)}), {"-rn", "-t480"});
  ASSERT_EQ(after.tracks.size(), 2u);
  ASSERT_EQ(alone.tracks.size(), 1u);
  EXPECT_EQ(zt::hex(after.tracks[1]), zt::hex(alone.tracks[0]));
}

}  // namespace
