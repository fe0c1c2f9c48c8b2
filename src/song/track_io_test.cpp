#include "song/track_io.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr bool mark(uint8_t code) { return code == 0xFD || code == 0xFE; }

// Blocks of every length up to 23 records and a partial one, with one code
// placed at every record (a mark, a code that is high but ends nothing, or
// none): the run must stop at the first mark, or at the last whole record.
TEST(ReaderRun, StopsAtTheFirstMarkWhereverItStands) {
  for (long records = 0; records <= 23; ++records) {
    for (long tail : {0L, 3L}) {
      for (long at = -1; at < records; ++at) {
        for (uint8_t code : {uint8_t{0xFD}, uint8_t{0xFA}, uint8_t{0xF8}}) {
          std::vector<uint8_t> block(static_cast<size_t>(records * 4 + tail) + 16, 0);
          for (long k = 0; k < records; ++k) block[static_cast<size_t>(k * 4)] = static_cast<uint8_t>(0x30 + k);
          if (at >= 0) block[static_cast<size_t>(at * 4)] = code;
          if (tail > 0) block[static_cast<size_t>(records * 4)] = 0xFE;  // a partial record counts for nothing
          zanto::BlockReader r{nullptr, block.data(), records * 4 + tail, 0};
          const long expect = at >= 0 && mark(code) ? at * 4 : records * 4;
          EXPECT_EQ(zanto::reader_run(r, mark), expect)
              << records << " records, tail " << tail << ", code " << int{code} << " at " << at;
        }
      }
    }
  }
}

// From a position inside the block, not aligned to four records.
TEST(ReaderRun, CountsFromTheReadersPosition) {
  std::vector<uint8_t> block(200, 0x10);
  block[4 * 30] = 0xFE;
  for (long from = 0; from <= 30; ++from) {
    zanto::BlockReader r{nullptr, block.data(), 4 * 40, from * 4};
    EXPECT_EQ(zanto::reader_run(r, mark), (30 - from) * 4) << from;
  }
}

}  // namespace
