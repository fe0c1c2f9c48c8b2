// Where the passes keep a song's header and tracks between passes: memory,
// or a form the caller brings (the work files of the command line,
// driver/work_store.h). The two are one small table of calls, chosen once when the
// conversion is set up; a pass names an item by track and stage and calls
// through the table, never asking which form it has.
#pragma once

#include <cstdint>
#include <string>

#include "common/job.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "song/track_io.h"
#include "song/work_files.h"

namespace zanto {

inline constexpr int MAX_TRACKS = 36;
// The song header's item: track 0, stage 0. A track's items: stages 1 to 4.
inline constexpr int HEADER_ITEM = 0;

struct TrackStore;
struct WorkOut;
struct WorkIn;

// The calls of one form of the store. Each answers as the function of the
// same name below says.
struct StoreForm {
  bool (*create)(TrackStore& store, int track, int stage, OpenMode mode, WorkOut& out);
  long (*write)(WorkOut& out, const void* p, long n);
  int (*close_out)(WorkOut& out);
  bool (*open)(TrackStore& store, int track, int stage, OpenMode mode, WorkIn& in);
  long (*read)(WorkIn& in, void* p, long n);
  int (*seek)(WorkIn& in, int64_t offset);
  void (*close_in)(WorkIn& in);
  BlockReader (*reader)(WorkIn& in, uint8_t* block);
  int (*remove)(TrackStore& store, int track, int stage);
  void (*discard)(TrackStore& store, int tracks);
  // Lets go of an item's handle left open by a pass that failed, without
  // finishing it (the item goes with store_discard).
  void (*release)(void* handle);
};

// Items in memory, the library's form.
extern const StoreForm MEMORY_STORE;

struct TrackStore {
  const StoreForm* form = &MEMORY_STORE;  // set by store_in or store_memory
  // Work files: the TMP prefix the paths start with, and the files made.
  std::string prefix;
  WorkFiles files;
  // Memory: every item's bytes, and whether it exists.
  HeapBytes items[MAX_TRACKS + 1][5];
  bool present[MAX_TRACKS + 1][5] = {};
  // Each item's path, made when first asked for.
  mutable std::string paths[MAX_TRACKS + 1][5];
};

// A store of `form` whose items are named under `prefix`, or one in memory.
void store_in(TrackStore& store, const StoreForm& form, const std::string& prefix);
void store_memory(TrackStore& store);

// The item's path: the prefix and "rcphdr.$$$" or "track%02d.<stage>$$"
// (in memory, the name alone): the file a message about it names.
const std::string& item_path(const TrackStore& store, int track, int stage);

// An item being written: the form it belongs to and that form's handle.
struct WorkOut {
  const StoreForm* form = nullptr;
  void* handle = nullptr;      // the caller's form (work files: a File)
  HeapBytes* bytes = nullptr;  // memory
  bool no_memory = false;      // a write failed for want of memory
  WorkOut() = default;
  WorkOut(const WorkOut&) = delete;
  WorkOut& operator=(const WorkOut&) = delete;
  ~WorkOut() {
    if (handle) form->release(handle);
  }
};
// An item being read.
struct WorkIn {
  const StoreForm* form = nullptr;
  void* handle = nullptr;            // the caller's form (work files: a File)
  const HeapBytes* bytes = nullptr;  // memory
  int64_t at = 0;
  WorkIn() = default;
  WorkIn(const WorkIn&) = delete;
  WorkIn& operator=(const WorkIn&) = delete;
  ~WorkIn() {
    if (handle) form->release(handle);
  }
};

// Makes the item anew (an old one of that name is gone); false when it cannot.
inline bool item_create(TrackStore& store, int track, int stage, OpenMode mode, WorkOut& out) {
  out.form = store.form;
  return store.form->create(store, track, stage, mode, out);
}
// n, or -1 (with out.no_memory set when memory ran out).
inline long item_write(WorkOut& out, const void* p, long n) { return out.form->write(out, p, n); }
// Finishes the item; 0 or -1.
inline int item_close(WorkOut& out) { return out.form->close_out(out); }
// Opens an item this run made; false when it is missing (or, for a file, no
// longer the file made).
inline bool item_open(TrackStore& store, int track, int stage, OpenMode mode, WorkIn& in) {
  in.form = store.form;
  return store.form->open(store, track, stage, mode, in);
}
// Bytes moved, fewer only at the end; -1 on an error.
inline long item_read(WorkIn& in, void* p, long n) { return in.form->read(in, p, n); }
inline int item_seek(WorkIn& in, int64_t offset) { return in.form->seek(in, offset); }
inline void item_close(WorkIn& in) { in.form->close_in(in); }
// A reader of the whole item: over its bytes in memory, or through `block`
// (READ_BLOCK bytes), refilled by the form's reads.
inline BlockReader item_reader(WorkIn& in, uint8_t* block) { return in.form->reader(in, block); }
// Removes an item; 0 or -1.
inline int item_remove(TrackStore& store, int track, int stage) { return store.form->remove(store, track, stage); }
// After a failure: every item of the header and of tracks 1 to `tracks` goes
// (files: as discard_work_file says); never fails.
inline void store_discard(TrackStore& store, int tracks) { store.form->discard(store, tracks); }

// Writes what waits in the writer; 0 or -1.
int writer_flush(BlockWriter& w);

// Records the failure of a write to (or the close of) `out`: "not enough
// memory", about the song, when memory ran out; else `message` about `path`.
// -1.
int fail_write(Job& job, const WorkOut& out, msg::Id message, const std::string& path);

}  // namespace zanto
