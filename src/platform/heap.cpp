#include "platform/heap.h"

#include <cstdlib>

#include "platform/fault.h"

namespace zanto {

namespace {

// Uncleared blocks of a track's size, given back and kept for the next
// request of the same size: every track of a pass asks for the same ones,
// and handing them to the system and back each time costs system calls and
// fresh pages.
constexpr std::size_t SPARE_FROM = 16 * 1024;
struct Spare {
  void* block = nullptr;
  std::size_t size = 0;
};
Spare spares[2];  // a pass takes at most two sizes per track

}  // namespace

void* heap_alloc(std::size_t n) {
  if (fault_armed && fault_hit(FaultCall::alloc)) return nullptr;
  return std::calloc(n == 0 ? 1 : n, 1);
}

void* heap_alloc_raw(std::size_t n) {
  if (fault_armed && fault_hit(FaultCall::alloc)) return nullptr;
  for (Spare& s : spares) {
    if (s.block && s.size == n) {
      void* p = s.block;
      s.block = nullptr;
      return p;
    }
  }
  return std::malloc(n == 0 ? 1 : n);
}

void heap_free(void* p) { std::free(p); }

void heap_give_back(void* p, std::size_t n) {
  if (p && n >= SPARE_FROM) {
    for (Spare& s : spares) {
      if (!s.block) {
        s = {p, n};
        return;
      }
    }
  }
  std::free(p);
}

HeapBuffer::HeapBuffer(std::size_t n) : data(static_cast<uint8_t*>(heap_alloc(n))), size(n) {}
HeapBuffer::HeapBuffer(std::size_t n, Raw) : data(static_cast<uint8_t*>(heap_alloc_raw(n))), size(n) {}

}  // namespace zanto
