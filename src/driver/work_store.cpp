/*
 * Fills the engine's two tables of functions, one for track items kept as work files and one for
 * the output file. Each open item or output hangs on an untyped handle that owns a heap object: a
 * File for an item, a Replacement for the output. Items are made, reopened and removed through the
 * work-file functions, so their identity checks apply here too.
 */
#include "driver/work_store.h"

#include <utility>

#include "platform/replace.h"

namespace zanto {

namespace {

// An item's handle: its open work file, on the heap while it is open.
File& file_of(void* handle) { return *static_cast<File*>(handle); }

// `handle` is left untouched when the file did not open, so failure allocates nothing.
bool take_file(File f, void*& handle) {
  if (!f.is_open()) return false;
  handle = new File(std::move(f));
  return true;
}

void release_file(void* handle) { delete static_cast<File*>(handle); }

// The handle is freed and cleared even when closing fails, and the status still reports that
// failure. A second close finds null and returns -1.
int close_file(void*& handle) {
  if (!handle) return -1;
  const int status = file_close(file_of(handle));
  release_file(handle);
  handle = nullptr;
  return status;
}

bool file_create(TrackStore& store, int track, int stage, OpenMode mode, WorkOut& out) {
  return take_file(create_work_file(store.files, item_path(store, track, stage), mode), out.handle);
}

long file_item_write(WorkOut& out, const void* p, long n) { return file_write(file_of(out.handle), p, n); }
int file_close_out(WorkOut& out) { return close_file(out.handle); }

bool file_open(TrackStore& store, int track, int stage, OpenMode mode, WorkIn& in) {
  return take_file(open_work_file(store.files, item_path(store, track, stage), mode), in.handle);
}

long file_item_read(WorkIn& in, void* p, long n) { return file_read(file_of(in.handle), p, n); }
int file_item_seek(WorkIn& in, int64_t offset) { return file_seek(file_of(in.handle), offset); }
void file_close_in(WorkIn& in) { close_file(in.handle); }
BlockReader file_reader(WorkIn& in, uint8_t* block) { return BlockReader{&in, block, 0, 0}; }

int file_remove(TrackStore& store, int track, int stage) {
  return remove_work_file(store.files, item_path(store, track, stage));
}

// Tries every name a run could have used, made or not: the header item and stages 1 to 4 of each
// track. For 18 tracks that is 1 + 18 * 4 = 73 names.
void file_discard(TrackStore& store, int tracks) {
  discard_work_file(store.files, item_path(store, HEADER_ITEM, 0));
  for (int t = 1; t <= tracks; ++t) {
    for (int stage = 1; stage <= 4; ++stage) discard_work_file(store.files, item_path(store, t, stage));
  }
}

// The output's handle: its Replacement, on the heap from begin to commit or drop.
Replacement& song_of(OutputTarget& target) { return *static_cast<Replacement*>(target.song); }
void release_song(void* song) { delete static_cast<Replacement*>(song); }

// The Replacement stays in target.song even when the begin fails, so a commit or a drop must
// follow to free it.
int file_begin(OutputTarget& target) {
  if (!target.song) target.song = new Replacement();
  return replace_begin(target.output, song_of(target));
}
long file_out_write(OutputTarget& target, const uint8_t* p, long n) {
  return file_write(song_of(target).file, p, n);
}
int file_out_seek(OutputTarget& target, int64_t offset) { return file_seek(song_of(target).file, offset); }
int file_out_flush(OutputTarget& target) { return file_flush(song_of(target).file); }
// A failed commit keeps the Replacement, so that file_drop can still abort it; only success frees
// it here.
int file_commit(OutputTarget& target) {
  if (replace_commit(song_of(target)) != 0) return -1;
  release_song(target.song);
  target.song = nullptr;
  return 0;
}
// Does nothing before a begin or after a successful commit, since target.song is null then.
void file_drop(OutputTarget& target) {
  if (!target.song) return;
  replace_abort(song_of(target));
  release_song(target.song);
  target.song = nullptr;
}

}  // namespace

// Entries are matched to the members of StoreForm by position, so the order here must follow its
// declaration; the same holds for OutputForm below.
const StoreForm WORK_FILE_STORE = {file_create,    file_item_write, file_close_out, file_open,
                                   file_item_read, file_item_seek,  file_close_in,  file_reader,
                                   file_remove,    file_discard,    release_file};
const OutputForm FILE_OUTPUT = {file_begin,  file_out_write, file_out_seek, file_out_flush,
                                file_commit, file_drop,      release_song};

void store_files(TrackStore& store, const std::string& prefix) { store_in(store, WORK_FILE_STORE, prefix); }

}  // namespace zanto
