#include "song/track_store.h"

#include <cstring>
#include <new>

namespace zanto {

void store_files(TrackStore& store, const std::string& prefix) {
  store.in_memory = false;
  store.prefix = prefix;
  for (auto& row : store.paths) {
    for (std::string& path : row) path.clear();
  }
}

void store_memory(TrackStore& store) {
  store_files(store, "");
  store.in_memory = true;
}

const std::string& item_path(const TrackStore& store, int track, int stage) {
  std::string& path = store.paths[track][stage];
  if (path.empty()) {
    path = track == HEADER_ITEM ? header_work_path(store.prefix) : track_work_path(store.prefix, track, stage);
  }
  return path;
}

bool item_create(TrackStore& store, int track, int stage, OpenMode mode, WorkOut& out) {
  out.store = &store;
  if (!store.in_memory) {
    out.file = create_work_file(store.files, item_path(store, track, stage), mode);
    return out.file.is_open();
  }
  store.items[track][stage].size = 0;
  store.present[track][stage] = true;
  out.bytes = &store.items[track][stage];
  return true;
}

long item_write(WorkOut& out, const void* p, long n) {
  if (!out.bytes) return file_write(out.file, p, n);
  // Memory running out ends the conversion, as it does for every other
  // allocation of the passes.
  if (!out.bytes->append(p, static_cast<size_t>(n))) throw std::bad_alloc();
  return n;
}

int item_close(WorkOut& out) {
  if (!out.bytes) return file_close(out.file);
  out.bytes = nullptr;
  return 0;
}

bool item_open(TrackStore& store, int track, int stage, OpenMode mode, WorkIn& in) {
  in.at = 0;
  if (!store.in_memory) {
    in.file = open_work_file(store.files, item_path(store, track, stage), mode);
    return in.file.is_open();
  }
  if (!store.present[track][stage]) return false;
  in.bytes = &store.items[track][stage];
  return true;
}

long item_read(WorkIn& in, void* p, long n) {
  if (!in.bytes) return file_read(in.file, p, n);
  const int64_t left = static_cast<int64_t>(in.bytes->size) - in.at;
  const long got = left < n ? static_cast<long>(left < 0 ? 0 : left) : n;
  if (got > 0) std::memcpy(p, in.bytes->data + in.at, static_cast<size_t>(got));
  in.at += got;
  return got;
}

int item_seek(WorkIn& in, int64_t offset) {
  if (!in.bytes) return file_seek(in.file, offset);
  in.at = offset;
  return 0;
}

void item_close(WorkIn& in) {
  if (!in.bytes) {
    file_close(in.file);
    return;
  }
  in.bytes = nullptr;
}

BlockReader item_reader(WorkIn& in, uint8_t* block) {
  if (!in.bytes) return BlockReader{&in.file, block, 0, 0};
  return memory_reader(in.bytes->data, static_cast<long>(in.bytes->size));
}

int item_remove(TrackStore& store, int track, int stage) {
  if (!store.in_memory) return remove_work_file(store.files, item_path(store, track, stage));
  if (!store.present[track][stage]) return -1;
  store.present[track][stage] = false;
  store.items[track][stage].clear();
  return 0;
}

void store_discard(TrackStore& store, int tracks) {
  if (!store.in_memory) {
    discard_work_file(store.files, item_path(store, HEADER_ITEM, 0));
    for (int t = 1; t <= tracks; ++t) {
      for (int stage = 1; stage <= 4; ++stage) discard_work_file(store.files, item_path(store, t, stage));
    }
    return;
  }
  for (int t = 0; t <= MAX_TRACKS; ++t) {
    for (int stage = 0; stage <= 4; ++stage) {
      store.present[t][stage] = false;
      store.items[t][stage].clear();
    }
  }
}

int writer_flush(BlockWriter& w) {
  long n = w.size;
  w.size = 0;
  if (n == 0) return 0;
  return item_write(*w.out, w.data, n) == n ? 0 : -1;
}

}  // namespace zanto
