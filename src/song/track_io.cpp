/*
 * Refills a reader's block when a request runs past the bytes it holds.
 */
#include "song/track_io.h"

namespace zanto {

long reader_need(BlockReader& r, long n) {
  long left = r.end - r.at;
  if (left >= n) return n;
  if (!r.file) return r.failed ? -1 : left;
  // Moving the unread bytes to the front keeps a record split across two reads whole.
  std::memmove(r.data, r.data + r.at, static_cast<size_t>(left));
  r.at = 0;
  r.end = left;
  while (r.end < n) {
    long got = file_read(*r.file, r.data + r.end, READ_BLOCK - r.end);
    if (got < 0) return -1;
    if (got == 0) break;
    r.end += got;
  }
  return r.end < n ? r.end : n;
}


}  // namespace zanto
