// Heap blocks; an allocation may fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zanto {

// Uncleared blocks of a track's size, given back and kept for the next
// request of the same size: every track of a pass asks for the same ones,
// and handing them to the system and back each time costs system calls and
// fresh pages. One conversion owns one; it frees what it keeps.
struct HeapSpares {
  struct Spare {
    void* block = nullptr;
    std::size_t size = 0;
  };
  Spare kept[2];  // a pass takes at most two sizes per track

  HeapSpares() = default;
  HeapSpares(const HeapSpares&) = delete;
  HeapSpares& operator=(const HeapSpares&) = delete;
  ~HeapSpares();
};

// A block of n bytes as the heap hands it out, not cleared, or nullptr: for
// buffers that are written before they are read. With `spares`, a block kept
// there of that size is taken first.
void* heap_alloc_raw(std::size_t n, HeapSpares* spares = nullptr);
void heap_free(void* p);
// Frees a block of n bytes; with `spares`, a large one may be kept there for
// the next heap_alloc_raw of the same size.
void heap_give_back(void* p, std::size_t n, HeapSpares* spares = nullptr);

// A block owned by one operation; given back when it goes out of scope.
struct HeapBuffer {
  uint8_t* data = nullptr;
  std::size_t size = 0;
  HeapSpares* spares = nullptr;

  explicit HeapBuffer(std::size_t n);
  // Not cleared: see heap_alloc_raw.
  enum Raw { raw };
  HeapBuffer(std::size_t n, Raw, HeapSpares* spares = nullptr);
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  ~HeapBuffer() { heap_give_back(data, size, spares); }

  bool ok() const { return data != nullptr; }
};

// Bytes that grow, every block taken through heap_alloc_raw; owned, freed
// when it goes out of scope unless released.
struct HeapBytes {
  uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  HeapBytes() = default;
  HeapBytes(const HeapBytes&) = delete;
  HeapBytes& operator=(const HeapBytes&) = delete;
  HeapBytes(HeapBytes&& other) noexcept;
  HeapBytes& operator=(HeapBytes&& other) noexcept;
  ~HeapBytes() { heap_free(data); }

  // Room for n bytes in all; false when the block could not be had.
  bool reserve(std::size_t n);
  // Writes n bytes at `at` (at most size), growing; false without memory.
  bool put(std::size_t at, const void* p, std::size_t n);
  bool append(const void* p, std::size_t n) { return put(size, p, n); }
  // Frees the bytes.
  void clear();
  // Hands the block to the caller, who frees it with heap_free.
  uint8_t* release();
};

}  // namespace zanto
