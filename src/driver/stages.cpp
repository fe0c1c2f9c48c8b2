#include "driver/stages.h"

#include <algorithm>

#include "api/conversion.h"
#include "common/messages.h"
#include "common/report.h"
#include "driver/cleanup.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "song/assemble.h"
#include "song/track_io.h"
#include "song/track_store.h"
#include "song/work_files.h"

namespace zanto {

std::string work_directory() {
  NameParts parts = split_name(header_work_path(tmp_prefix()));
  return parts.drive + parts.dir;
}

void load_input(Job& job, HeapBytes& bytes) {
  job.song = SongBytes{};
  File f = file_open(job.input, OpenMode::read_only);
  if (!f.is_open()) {
    job.song.problem = SongBytes::Problem::cannot_open;
    return;
  }
  // Room for the whole file as it is now, and a byte more to meet its end
  // without another block; a file that grows meanwhile gets more.
  const int64_t known = os_file_size(file_os_handle(f));
  if (!bytes.reserve(known > 0 ? static_cast<size_t>(known) + 1 : static_cast<size_t>(READ_BLOCK))) {
    job.song.problem = SongBytes::Problem::no_memory;
    return;
  }
  for (;;) {
    if (bytes.capacity == bytes.size && !bytes.reserve(bytes.size + READ_BLOCK)) {
      job.song.problem = SongBytes::Problem::no_memory;
      break;
    }
    const long want = static_cast<long>(std::min<size_t>(bytes.capacity - bytes.size, READ_BLOCK));
    const long got = file_read(f, bytes.data + bytes.size, want);
    if (got < 0) {
      job.song.problem = SongBytes::Problem::read_error;
      break;
    }
    bytes.size += static_cast<size_t>(got);
    if (got < want) break;
  }
  file_close(f);
  job.song.data = bytes.data;
  job.song.size = bytes.size;
}

int run_passes_locked(Job& job, Workspace& w) {
  TrackStore store;
  store_files(store, job, tmp_prefix());
  DirLock lock = dir_lock(work_directory());
  // Never unlocked: runs sharing the directory would take each other's files.
  if (lock.failed) return fail(job, msg::lock_cannot_create);
  store.files.locked = lock.fd != -1;
  HeapBytes song;
  load_input(job, song);
  OutputTarget target;
  int status = run_passes(job, store, w, target);
  if (status != 0) remove_work_files(job, store);
  dir_unlock(lock);
  return status;
}

}  // namespace zanto
