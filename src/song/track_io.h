// Tracks moved through memory: a work file read a block at a time, or bytes
// that stand in memory whole (the song, a track kept in memory), and their
// records taken in place; a work item built in memory and written when the
// block fills or the item is done. One system call per
// block instead of a call per 4-byte record; the records and their order are
// those of the files.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"  // FILE_BUFFER_SIZE

namespace zanto {

// What a reader asks for at a time: a buffer's size, read without a copy.
inline constexpr long READ_BLOCK = FILE_BUFFER_SIZE;
// A writer's block: a whole expanded track of the most events with room to
// spare, so that a track normally goes out in one call.
inline constexpr long WRITE_BLOCK = 72 * 1024;

struct WorkIn;
struct BlockReader {
  WorkIn* in = nullptr;     // refilled by its reads (song/track_store.h); nullptr: every byte there is stands in data
  uint8_t* data = nullptr;  // READ_BLOCK bytes (without an item: all of them)
  long end = 0;             // bytes of the item in data
  long at = 0;              // next unread byte in data
  bool failed = false;      // without an item: the bytes after `end` could not be read
};

// A reader of `n` bytes that stand in memory; with `failed`, asking past
// them fails as a read of the file they came from did.
inline BlockReader memory_reader(const uint8_t* data, long n, bool failed = false) {
  return BlockReader{nullptr, const_cast<uint8_t*>(data), n, 0, failed};
}

// Makes `n` bytes (at most READ_BLOCK) stand at r.data + r.at, reading on
// when fewer do: the count that stands there, fewer only at the end of the
// file, or -1 when a read failed.
long reader_need(BlockReader& r, long n);

// The next n bytes in place, or nullptr with `got` the count there was
// (-1: a read failed).
inline const uint8_t* reader_take(BlockReader& r, long n, long& got) {
  got = r.end - r.at >= n ? n : reader_need(r, n);
  if (got != n) return nullptr;
  const uint8_t* p = r.data + r.at;
  r.at += n;
  return p;
}

// Codes a run may end at lie from here on (measure marks, repeat brackets,
// the end): a record with a code below it never ends a run.
inline constexpr uint8_t FIRST_RUN_END = 0xF8;

// True when `special` turns down every code below FIRST_RUN_END, as every
// predicate given to reader_run must (checked where each is defined).
template <class Special>
constexpr bool ends_only_from_first_run_end(Special special) {
  for (int c = 0; c < FIRST_RUN_END; ++c) {
    if (special(static_cast<uint8_t>(c))) return false;
  }
  return true;
}

// Whether none of the four records at p has a code from FIRST_RUN_END on.
inline bool four_below_run_end(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(FIRST_RUN_END))), v);
  return (_mm_movemask_epi8(high) & 0x1111) == 0;  // the first byte of each record: its code
#else
  return p[0] < FIRST_RUN_END && p[4] < FIRST_RUN_END && p[8] < FIRST_RUN_END && p[12] < FIRST_RUN_END;
#endif
}

// The bytes of the longest run of whole records standing in the block from
// the reader's position on whose first byte `special` turns down; they are
// taken with reader_skip. Records are passed over four at a time while none
// of them can end the run.
template <class Special>
long reader_run(const BlockReader& r, Special special) {
  const uint8_t* p = r.data + r.at;
  const long whole = (r.end - r.at) / 4 * 4;
  long n = 0;
  for (;;) {
    while (n + 16 <= whole && four_below_run_end(p + n)) n += 16;
    const long stop = n + 16 < whole ? n + 16 : whole;
    for (; n < stop; n += 4) {
      if (special(p[n])) return n;
    }
    if (n >= whole) return n;
  }
}
inline const uint8_t* reader_skip(BlockReader& r, long n) {
  const uint8_t* p = r.data + r.at;
  r.at += n;
  return p;
}

struct WorkOut;
struct BlockWriter {
  WorkOut* out = nullptr;   // where the bytes go (song/track_store.h)
  uint8_t* data = nullptr;  // WRITE_BLOCK bytes
  long size = 0;            // bytes waiting in data
};

// Writes what waits; 0 or -1.
int writer_flush(BlockWriter& w);

// Appends n bytes; 0, or -1 when a write they caused failed. A run longer
// than a block (pass 1 copies a track of any length, in runs as long as the
// song holds) goes out a block at a time.
inline int writer_put(BlockWriter& w, const uint8_t* p, long n) {
  if (w.size + n > WRITE_BLOCK && writer_flush(w) != 0) return -1;
  for (; n > WRITE_BLOCK; p += WRITE_BLOCK, n -= WRITE_BLOCK) {
    std::memcpy(w.data, p, static_cast<size_t>(WRITE_BLOCK));
    w.size = WRITE_BLOCK;
    if (writer_flush(w) != 0) return -1;
  }
  std::memcpy(w.data + w.size, p, static_cast<size_t>(n));
  w.size += n;
  return 0;
}

}  // namespace zanto
