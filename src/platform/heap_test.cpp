#include <gtest/gtest.h>

#include "platform/fault.h"
#include "platform/heap.h"

namespace {

// A large block given back to a conversion's spares comes out again for a
// request of its size without a call to the heap; a request the spares
// cannot serve goes to the heap, and can fail there.
TEST(Heap, GivenBackBlocksAreReusedWithoutAHeapCall) {
  constexpr std::size_t n = 72 * 1024;
  zanto::HeapSpares spares;
  void* first = zanto::heap_alloc_raw(n, &spares);
  ASSERT_NE(first, nullptr);
  zanto::heap_give_back(first, n, &spares);
  EXPECT_EQ(spares.kept[0].block, first);
  void* again = zanto::heap_alloc_raw(n, &spares);
  EXPECT_EQ(again, first);
  EXPECT_EQ(spares.kept[0].block, nullptr);
  zanto::heap_give_back(again, n, &spares);

  zanto::fault_arm(zanto::FAULT_ALLOC, 1);
  void* kept = zanto::heap_alloc_raw(n, &spares);
  const bool fired_by_spare = zanto::fault_fired();
  void* failed = zanto::heap_alloc_raw(n, &spares);
  const bool fired = zanto::fault_fired();
  zanto::fault_disarm();
  EXPECT_EQ(kept, first);
  EXPECT_FALSE(fired_by_spare);
  EXPECT_TRUE(fired);
  EXPECT_EQ(failed, nullptr);
  zanto::heap_give_back(kept, n, &spares);
  // Without spares nothing is kept; with them, a small block is not either.
  void* small = zanto::heap_alloc_raw(100, &spares);
  zanto::heap_give_back(small, 100, &spares);
  EXPECT_EQ(spares.kept[1].block, nullptr);
}

// Growing bytes: each growth is an allocation the seam counts, and one that
// fails leaves the bytes as they were.
TEST(Heap, BytesGrowThroughTheSeam) {
  zanto::HeapBytes bytes;
  const uint8_t a[3] = {1, 2, 3};
  ASSERT_TRUE(bytes.append(a, 3));
  ASSERT_TRUE(bytes.put(1, a, 3));
  EXPECT_EQ(bytes.size, 4u);
  EXPECT_EQ(bytes.data[3], 3);
  std::vector<uint8_t> big(bytes.capacity, 7);
  zanto::fault_arm(zanto::FAULT_ALLOC, 1);
  EXPECT_FALSE(bytes.append(big.data(), big.size()));
  zanto::fault_disarm();
  EXPECT_EQ(bytes.size, 4u);
  EXPECT_EQ(bytes.data[1], 1);
  EXPECT_TRUE(bytes.append(big.data(), big.size()));
  EXPECT_EQ(bytes.size, 4 + big.size());
}

}  // namespace
