/*
 * Checks the timebase arithmetic with fixed tables: reading a song's two header bytes, finding the
 * multiplier and divisor between two timebases, and searching the reachable ones for the largest
 * that a caller's predicate accepts.
 */
#include "common/timebases.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/job.h"

namespace {

// The bytes join low first, so 0xC0, 3 is 192 + 768 = 960. Values outside 24 to 960 read as 48: 23
// and 961 both do.
TEST(Timebases, DeclaredTimebase) {
  struct Case {
    uint8_t low, high;
    int read;
  } cases[] = {
      {48, 0, 48}, {0, 0, 48}, {23, 0, 48}, {24, 0, 24},     {96, 0, 96},
      {0xC0, 3, 960}, {0xC1, 3, 48}, {0xFF, 0xFF, 48}, {0xE0, 1, 480}, {48, 1, 304},
  };
  for (const Case& c : cases) EXPECT_EQ(zanto::declared_timebase(c.low, c.high), c.read) << c.low + 256 * c.high;
}

TEST(Timebases, RatiosTheConversionDoes) {
  // The target must be an exact ratio: 48 to 60 is 5/4, while 96 to 144 (3/2) is refused. For
  // INT_MAX / 5 * 2 = 858993458, times 5 overflows a 32-bit int, and 5/2 of it falls two short of
  // INT_MAX.
  struct Case {
    int from, to;
    bool goes;
    int16_t mul, div_code;
  } cases[] = {
      {48, 60, true, 5, zanto::DIV_QUARTER}, {48, 120, true, 5, zanto::DIV_HALVE}, {48, 480, true, 10, zanto::DIV_NONE},
      {96, 120, true, 5, zanto::DIV_QUARTER}, {96, 240, true, 5, zanto::DIV_HALVE}, {96, 480, true, 5, zanto::DIV_NONE},
      {240, 480, true, 2, zanto::DIV_NONE},  {96, 96, false, 0, 0},  {96, 60, false, 0, 0},
      {96, 144, false, 0, 0},               {24, 480, false, 0, 0}, {480, 480, false, 0, 0},
      {960, 9600, true, 10, zanto::DIV_NONE}, {960, 9601, false, 0, 0},
      {48, INT_MAX, false, 0, 0},           {INT_MAX, INT_MAX, false, 0, 0}, {1, INT_MAX, false, 0, 0},
      {INT_MAX / 5 * 2, INT_MAX, false, 0, 0}, {48, INT_MIN, false, 0, 0},  {INT_MIN, 96, false, 0, 0},
      {0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    int16_t mul = 0, div_code = 0;
    EXPECT_EQ(zanto::timebase_ratio(c.from, c.to, mul, div_code), c.goes) << c.from << " -> " << c.to;
    // A refused pair's outputs are not compared; its zeros only fill the row.
    if (c.goes) {
      EXPECT_EQ(mul, c.mul) << c.from << " -> " << c.to;
      EXPECT_EQ(div_code, c.div_code) << c.from << " -> " << c.to;
    }
  }
  EXPECT_EQ(zanto::reachable_timebases(48),
            (std::vector<int>{60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480}));
  EXPECT_EQ(zanto::reachable_timebases(96), (std::vector<int>{120, 192, 240, 288, 384, 480}));
  EXPECT_EQ(zanto::reachable_timebases(480), std::vector<int>{});
}

TEST(Timebases, LargestThatFitsIsFoundFromTheTopDown) {
  std::vector<int> tried;
  // Records every candidate offered, so the order and the stopping point can be checked too.
  const auto up_to = [&tried](int limit) {
    return [&tried, limit](int t) {
      tried.push_back(t);
      return t <= limit;
    };
  };
  EXPECT_EQ(zanto::largest_fitting_timebase(48, 480, up_to(200)), 192);
  EXPECT_EQ(tried, (std::vector<int>{432, 384, 336, 288, 240, 192}));
  tried.clear();
  EXPECT_EQ(zanto::largest_fitting_timebase(48, 480, up_to(0)), 0);
  // The bound 480 is itself excluded, leaving ten of the eleven timebases reachable from 48.
  EXPECT_EQ(tried.size(), 10u);
  tried.clear();
  EXPECT_EQ(zanto::largest_fitting_timebase(96, 480, up_to(250)), 240);
  EXPECT_EQ(tried, (std::vector<int>{384, 288, 240}));
}

}  // namespace
