#include "song/track_store.h"

#include <cstring>

#include "common/speak.h"

namespace zanto {

namespace {

// Work files: each item a file of this run, made and reopened as
// song/work_files.h says.

bool file_create(TrackStore& store, int track, int stage, OpenMode mode, WorkOut& out) {
  out.file = create_work_file(store.files, item_path(store, track, stage), mode);
  return out.file.is_open();
}

long file_item_write(WorkOut& out, const void* p, long n) { return file_write(out.file, p, n); }
int file_close_out(WorkOut& out) { return file_close(out.file); }

bool file_open(TrackStore& store, int track, int stage, OpenMode mode, WorkIn& in) {
  in.file = open_work_file(store.files, item_path(store, track, stage), mode);
  return in.file.is_open();
}

long file_item_read(WorkIn& in, void* p, long n) { return file_read(in.file, p, n); }
int file_item_seek(WorkIn& in, int64_t offset) { return file_seek(in.file, offset); }
void file_close_in(WorkIn& in) { file_close(in.file); }
BlockReader file_reader(WorkIn& in, uint8_t* block) { return BlockReader{&in.file, block, 0, 0}; }

int file_remove(TrackStore& store, int track, int stage) {
  return remove_work_file(store.files, item_path(store, track, stage));
}

void file_discard(TrackStore& store, int tracks) {
  discard_work_file(store.files, item_path(store, HEADER_ITEM, 0));
  for (int t = 1; t <= tracks; ++t) {
    for (int stage = 1; stage <= 4; ++stage) discard_work_file(store.files, item_path(store, t, stage));
  }
}

// Memory: each item a block of bytes in the store.

bool memory_create(TrackStore& store, int track, int stage, OpenMode, WorkOut& out) {
  store.items[track][stage].size = 0;
  store.present[track][stage] = true;
  out.bytes = &store.items[track][stage];
  return true;
}

long memory_write(WorkOut& out, const void* p, long n) {
  if (out.bytes->append(p, static_cast<size_t>(n))) return n;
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

void memory_discard(TrackStore& store, int) {
  for (int t = 0; t <= MAX_TRACKS; ++t) {
    for (int stage = 0; stage <= 4; ++stage) {
      store.present[t][stage] = false;
      store.items[t][stage].clear();
    }
  }
}

}  // namespace

const StoreForm WORK_FILE_STORE = {file_create, file_item_write, file_close_out, file_open,    file_item_read,
                                   file_item_seek, file_close_in, file_reader,   file_remove, file_discard};
const StoreForm MEMORY_STORE = {memory_create, memory_write,    memory_close_out,   memory_open,   memory_read,
                                memory_seek,   memory_close_in, memory_item_reader, memory_remove, memory_discard};

void store_files(TrackStore& store, const std::string& prefix) {
  store.form = &WORK_FILE_STORE;
  store.prefix = prefix;
  for (auto& row : store.paths) {
    for (std::string& path : row) path.clear();
  }
}

void store_memory(TrackStore& store) {
  store_files(store, "");
  store.form = &MEMORY_STORE;
}

const std::string& item_path(const TrackStore& store, int track, int stage) {
  std::string& path = store.paths[track][stage];
  if (path.empty()) {
    path = track == HEADER_ITEM ? header_work_path(store.prefix) : track_work_path(store.prefix, track, stage);
  }
  return path;
}

int writer_flush(BlockWriter& w) {
  long n = w.size;
  w.size = 0;
  if (n == 0) return 0;
  return item_write(*w.out, w.data, n) == n ? 0 : -1;
}

int fail_write(Job& job, const WorkOut& out, msg::Id message, const std::string& path) {
  return out.no_memory ? fail(job, msg::no_memory) : fail(job, message, path);
}

}  // namespace zanto
