/*
 * Holds the header and track items as blocks of bytes inside the store, and refills and flushes
 * block buffers through whichever form an item belongs to. Creating or opening an item points a
 * WorkOut or WorkIn at its block; writes and reads go through that pointer until closing clears
 * it. Existence is kept in `present`, apart from the bytes, so an empty item can still be opened.
 */
#include "song/track_store.h"

#include <cstdio>
#include <cstring>

#include "common/speak.h"

namespace zanto {

namespace {

// Memory: each item a block of bytes in the store.

bool memory_create(TrackStore& store, int track, int stage, OpenMode, WorkOut& out) {
  store.items[track][stage].size = 0;
  store.present[track][stage] = true;
  out.bytes = &store.items[track][stage];
  return true;
}

long memory_write(WorkOut& out, const void* p, long n) {
  if (out.bytes->append(p, static_cast<size_t>(n))) return n;
  // fail_write reads this flag later to choose its message.
  out.no_memory = true;
  return -1;
}

int memory_close_out(WorkOut& out) {
  out.bytes = nullptr;
  return 0;
}

bool memory_open(TrackStore& store, int track, int stage, OpenMode, WorkIn& in) {
  in.at = 0;
  if (!store.present[track][stage]) return false;
  in.bytes = &store.items[track][stage];
  return true;
}

long memory_read(WorkIn& in, void* p, long n) {
  // With 10 bytes, `at` 8 and n 4, this gives 2 and then 0; a position past the end also reads 0.
  const int64_t left = static_cast<int64_t>(in.bytes->size) - in.at;
  const long got = left < n ? static_cast<long>(left < 0 ? 0 : left) : n;
  if (got > 0) std::memcpy(p, in.bytes->data + in.at, static_cast<size_t>(got));
  in.at += got;
  return got;
}

int memory_seek(WorkIn& in, int64_t offset) {
  in.at = offset;
  return 0;
}

void memory_close_in(WorkIn& in) { in.bytes = nullptr; }

BlockReader memory_item_reader(WorkIn& in, uint8_t*) {
  return memory_reader(in.bytes->data, static_cast<long>(in.bytes->size));
}

int memory_remove(TrackStore& store, int track, int stage) {
  if (!store.present[track][stage]) return -1;
  store.present[track][stage] = false;
  store.items[track][stage].clear();
  return 0;
}

// The track count is ignored: every slot is emptied, used or not.
void memory_discard(TrackStore& store, int) {
  for (int t = 0; t <= MAX_TRACKS; ++t) {
    for (int stage = 0; stage <= 4; ++stage) {
      store.present[t][stage] = false;
      store.items[t][stage].clear();
    }
  }
}

}  // namespace

// No release call is needed: these functions never set `handle`, and the destructors call release
// only for a set one.
const StoreForm MEMORY_STORE = {memory_create, memory_write,    memory_close_out,   memory_open,   memory_read,
                                memory_seek,   memory_close_in, memory_item_reader, memory_remove, memory_discard,
                                nullptr};

void store_in(TrackStore& store, const StoreForm& form, const std::string& prefix) {
  store.form = &form;
  store.prefix = prefix;
  // Cached paths carry the old prefix, so item_path must build them again.
  for (auto& row : store.paths) {
    for (std::string& path : row) path.clear();
  }
}

void store_memory(TrackStore& store) { store_in(store, MEMORY_STORE, ""); }

std::string header_work_path(const std::string& prefix) { return prefix + HEADER_WORK_FILE; }

std::string track_work_path(const std::string& prefix, int track, int stage) {
  char name[32];
  std::snprintf(name, sizeof name, "track%02d.%d$$", track, stage);
  return prefix + name;
}

const std::string& item_path(const TrackStore& store, int track, int stage) {
  std::string& path = store.paths[track][stage];
  if (path.empty()) {
    path = track == HEADER_ITEM ? header_work_path(store.prefix) : track_work_path(store.prefix, track, stage);
  }
  return path;
}

long reader_need(BlockReader& r, long n) {
  long left = r.end - r.at;
  if (left >= n) return n;
  if (!r.in) return r.failed ? -1 : left;
  // The unread tail moves to the front to make room, so pointers into the block go stale. With
  // `at` 96, `end` 100 and n 8, 4 bytes move and reading goes on until 8 are held or the item
  // ends.
  std::memmove(r.data, r.data + r.at, static_cast<size_t>(left));
  r.at = 0;
  r.end = left;
  while (r.end < n) {
    long got = item_read(*r.in, r.data + r.end, READ_BLOCK - r.end);
    if (got < 0) return -1;
    if (got == 0) break;
    r.end += got;
  }
  return r.end < n ? r.end : n;
}

int writer_flush(BlockWriter& w) {
  long n = w.size;
  // Emptied before the write, so a failed flush drops these bytes.
  w.size = 0;
  if (n == 0) return 0;
  return item_write(*w.out, w.data, n) == n ? 0 : -1;
}

int fail_write(Job& job, const WorkOut& out, msg::Id message, const std::string& path) {
  return out.no_memory ? fail(job, msg::no_memory) : fail(job, message, path);
}

}  // namespace zanto
