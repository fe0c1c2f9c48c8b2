#include "platform/heap.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/syscalls.h"

namespace zanto {

namespace {

constexpr std::size_t SPARE_FROM = 16 * 1024;

// A block of half a MB or more (a whole song) is taken in huge pages where
// the system has them: a page fault per 2 MB instead of one per 4 KB as it
// is filled, which costs more than clearing the rest of the huge page.
void* alloc_bytes(std::size_t n) {
#if defined(__linux__)
  constexpr std::size_t HUGE_PAGE = 2u << 20;
  if (n >= HUGE_PAGE / 4) {
    const std::size_t rounded = (n + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* p = sys.aligned_alloc(HUGE_PAGE, rounded);
    if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
    return p;
  }
#endif
  return sys.malloc(n);
}

}  // namespace

HeapSpares::~HeapSpares() {
  for (Spare& s : kept) std::free(s.block);
}

void* heap_alloc(std::size_t n) {
  return sys.calloc(n == 0 ? 1 : n, 1);
}

void* heap_alloc_raw(std::size_t n, HeapSpares* spares) {
  if (spares) {
    for (HeapSpares::Spare& s : spares->kept) {
      if (s.block && s.size == n) {
        void* p = s.block;
        s.block = nullptr;
        return p;
      }
    }
  }
  return sys.malloc(n == 0 ? 1 : n);
}

void heap_free(void* p) { std::free(p); }

void heap_give_back(void* p, std::size_t n, HeapSpares* spares) {
  if (p && spares && n >= SPARE_FROM) {
    for (HeapSpares::Spare& s : spares->kept) {
      if (!s.block) {
        s = {p, n};
        return;
      }
    }
  }
  std::free(p);
}

HeapBuffer::HeapBuffer(std::size_t n) : data(static_cast<uint8_t*>(heap_alloc(n))), size(n) {}
HeapBuffer::HeapBuffer(std::size_t n, Raw, HeapSpares* s)
    : data(static_cast<uint8_t*>(heap_alloc_raw(n, s))), size(n), spares(s) {}

HeapBytes::HeapBytes(HeapBytes&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)) {}

HeapBytes& HeapBytes::operator=(HeapBytes&& other) noexcept {
  if (this != &other) {
    heap_free(data);
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
    capacity = std::exchange(other.capacity, 0);
  }
  return *this;
}

bool HeapBytes::reserve(std::size_t n) {
  if (n <= capacity) return true;
  // The first block is what is asked for; growing doubles it.
  std::size_t want = capacity == 0 ? n : capacity;
  while (want < n) want *= 2;
  auto* grown = static_cast<uint8_t*>(alloc_bytes(want));
  if (!grown) return false;
  if (size) std::memcpy(grown, data, size);
  heap_free(data);
  data = grown;
  capacity = want;
  return true;
}

bool HeapBytes::put(std::size_t at, const void* p, std::size_t n) {
  if (at + n > size) {
    if (!reserve(at + n)) return false;
    size = at + n;
  }
  if (n) std::memcpy(data + at, p, n);
  return true;
}

void HeapBytes::clear() {
  heap_free(data);
  data = nullptr;
  size = capacity = 0;
}

uint8_t* HeapBytes::release() {
  size = capacity = 0;
  return std::exchange(data, nullptr);
}

}  // namespace zanto
