// Where the passes keep a song's header and tracks between passes: the work
// files of the command line (song/work_files.h: their names, exclusive
// creation, identity checks, the signal list), or memory, for every other
// caller. A pass names an item by track and stage and does not know which
// form it has; the choice is made once per item, never per record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/heap.h"
#include "song/track_io.h"
#include "song/work_files.h"

namespace zanto {

inline constexpr int MAX_TRACKS = 36;
// The song header's item: track 0, stage 0. A track's items: stages 1 to 4.
inline constexpr int HEADER_ITEM = 0;

struct TrackStore {
  bool in_memory = false;
  // Files: the TMP prefix the paths start with, and the files made.
  std::string prefix;
  WorkFiles files;
  // Memory: every item's bytes, and whether it exists.
  HeapBytes items[MAX_TRACKS + 1][5];
  bool present[MAX_TRACKS + 1][5] = {};
  // Blocks a pass takes for every track, kept for the next track.
  HeapSpares spares;
  // Each item's path, made when first asked for.
  mutable std::string paths[MAX_TRACKS + 1][5];
};

// A store of work files under `prefix`, or one in memory.
void store_files(TrackStore& store, const std::string& prefix);
void store_memory(TrackStore& store);

// The item's path: the prefix and "rcphdr.$$$" or "track%02d.<stage>$$"
// (in memory, the name alone): the file a message about it names.
const std::string& item_path(const TrackStore& store, int track, int stage);

// An item being written.
struct WorkOut {
  TrackStore* store = nullptr;
  File file;                  // files
  HeapBytes* bytes = nullptr;  // memory
};
// An item being read.
struct WorkIn {
  File file;                        // files
  const HeapBytes* bytes = nullptr;  // memory
  int64_t at = 0;
};

// Makes the item anew (an old one of that name is gone); false when it cannot.
bool item_create(TrackStore& store, int track, int stage, OpenMode mode, WorkOut& out);
// n, or -1; in memory, throws std::bad_alloc when memory runs out.
long item_write(WorkOut& out, const void* p, long n);
// Finishes the item; 0 or -1.
int item_close(WorkOut& out);
// Opens an item this run made; false when it is missing (or, for a file, no
// longer the file made).
bool item_open(TrackStore& store, int track, int stage, OpenMode mode, WorkIn& in);
// Bytes moved, fewer only at the end; -1 on an error.
long item_read(WorkIn& in, void* p, long n);
int item_seek(WorkIn& in, int64_t offset);
void item_close(WorkIn& in);
// A reader of the whole item: over its bytes in memory, or through `block`
// (READ_BLOCK bytes) from its file.
BlockReader item_reader(WorkIn& in, uint8_t* block);
// Removes an item; 0 or -1.
int item_remove(TrackStore& store, int track, int stage);
// After a failure: every item of the header and of tracks 1 to `tracks` goes
// (files: as discard_work_file says); never fails.
void store_discard(TrackStore& store, int tracks);

// Writes what waits in the writer; 0 or -1.
int writer_flush(BlockWriter& w);

}  // namespace zanto
