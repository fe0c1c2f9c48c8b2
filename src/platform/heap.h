// Heap blocks; an allocation may fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zanto {

// Zero-filled block of n bytes, or nullptr.
void* heap_alloc(std::size_t n);
// A block of n bytes as the heap hands it out, not cleared, or nullptr: for
// buffers that are written before they are read.
void* heap_alloc_raw(std::size_t n);
void heap_free(void* p);
// Frees a block of n bytes; a large one may be kept for the next
// heap_alloc_raw of the same size.
void heap_give_back(void* p, std::size_t n);

// A block owned by one operation; given back when it goes out of scope.
struct HeapBuffer {
  uint8_t* data = nullptr;
  std::size_t size = 0;

  explicit HeapBuffer(std::size_t n);
  // Not cleared: see heap_alloc_raw.
  enum Raw { raw };
  HeapBuffer(std::size_t n, Raw);
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  ~HeapBuffer() { heap_give_back(data, size); }

  bool ok() const { return data != nullptr; }
};

}  // namespace zanto
