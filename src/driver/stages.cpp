#include "driver/stages.h"

#include "api/conversion.h"
#include "common/messages.h"
#include "common/report.h"
#include "driver/cleanup.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "song/assemble.h"
#include "song/track_store.h"
#include "song/work_files.h"

namespace zanto {

std::string work_directory() {
  NameParts parts = split_name(header_work_path(tmp_prefix()));
  return parts.drive + parts.dir;
}

void load_input(Job& job, HeapBytes& bytes) {
  switch (file_read_all(job.input, bytes)) {
    case ReadAll::ok: job.song.problem = SongBytes::Problem::none; break;
    case ReadAll::cannot_open: job.song.problem = SongBytes::Problem::cannot_open; break;
    case ReadAll::no_memory: job.song.problem = SongBytes::Problem::no_memory; break;
    case ReadAll::read_error:
    case ReadAll::too_large: job.song.problem = SongBytes::Problem::read_error; break;
    case ReadAll::changed: job.song.problem = SongBytes::Problem::changed; break;
  }
  job.song.data = bytes.data;
  job.song.size = bytes.size;
}

const char* load_failure(const Job& job) {
  switch (job.song.problem) {
    case SongBytes::Problem::none: return nullptr;
    case SongBytes::Problem::no_memory: return msg::no_memory;
    case SongBytes::Problem::changed: return msg::input_changed;
    case SongBytes::Problem::cannot_open:
    case SongBytes::Problem::read_error: break;
  }
  return msg::input_read_failure;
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
