#include <gtest/gtest.h>

#include "platform/fault.h"
#include "platform/heap.h"

namespace {

// A large block given back comes out again for a request of its size, and a
// request it serves is still one the fault seam counts and can fail.
TEST(Heap, GivenBackBlocksAreReusedAndStillCounted) {
  constexpr std::size_t n = 72 * 1024;
  void* first = zanto::heap_alloc_raw(n);
  ASSERT_NE(first, nullptr);
  zanto::heap_give_back(first, n);
  void* again = zanto::heap_alloc_raw(n);
  EXPECT_EQ(again, first);
  zanto::heap_give_back(again, n);

  zanto::fault_arm(zanto::FaultCall::alloc, 1);
  void* failed = zanto::heap_alloc_raw(n);
  bool fired = zanto::fault_fired();
  zanto::fault_disarm();
  EXPECT_TRUE(fired);
  EXPECT_EQ(failed, nullptr);
  void* kept = zanto::heap_alloc_raw(n);  // the failed request took nothing
  EXPECT_EQ(kept, first);
  zanto::heap_give_back(kept, n);
}

}  // namespace
