/*
 * Runs one command-line conversion over work files: takes the directory lock, reads the input,
 * fills the engine's Request from the job and converts. The outcome of the read travels in
 * job.song, not as a return value, so convert_locked goes on to the engine even when the read
 * failed. The lock is given up as soon as the engine returns, before a failure is shown.
 */
#include "driver/stages.h"

#include "common/speak.h"
#include "driver/console_job.h"
#include "engine/engine.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "driver/work_store.h"

namespace zanto {

std::string work_directory() {
  NameParts parts = split_name(header_work_path(env_tmp()));
  return parts.drive + parts.dir;
}

void load_input(Job& job, HeapBytes& bytes) {
  switch (file_read_all(job.input, bytes)) {
    case ReadAll::ok: job.song.problem = SongBytes::Problem::none; break;
    case ReadAll::cannot_open:
    case ReadAll::too_many_files: job.song.problem = SongBytes::Problem::cannot_open; break;
    case ReadAll::no_memory: job.song.problem = SongBytes::Problem::no_memory; break;
    case ReadAll::read_error:
    case ReadAll::too_large: job.song.problem = SongBytes::Problem::read_error; break;
    case ReadAll::changed: job.song.problem = SongBytes::Problem::changed; break;
  }
  // Only pointed at, not copied: `bytes` must outlive every use of job.song.
  job.song.data = bytes.data;
  job.song.size = bytes.size;
}

msg::Id load_failure(const Job& job) {
  switch (job.song.problem) {
    case SongBytes::Problem::none: return msg::none;
    case SongBytes::Problem::no_memory: return msg::no_memory;
    case SongBytes::Problem::changed: return msg::input_changed;
    case SongBytes::Problem::cannot_open:
    case SongBytes::Problem::read_error: break;
  }
  // Both remaining problems, a file that cannot be opened and one that fails part way, share this
  // message.
  return msg::input_read_failure;
}

int convert_locked(Job& job, Workspace& w) {
  DirLock lock = dir_lock(work_directory());
  // Never unlocked: runs sharing the directory would take each other's files.
  if (lock.failed) return complain(job, msg::lock_cannot_create);
  // Must stay alive to the end of the function: request.song points into it, and the search after
  // a failure reads it again.
  HeapBytes song;
  load_input(job, song);
  Request request;
  request.song = job.song;
  request.timebase = job.timebase.ticks;
  request.keep_repeats = job.no_expand;
  request.mend = job.mend;
  request.r36 = job.is_r36;
  request.input = job.input;
  request.output = job.output;
  request.console = job.log.console;
  request.store_form = &WORK_FILE_STORE;
  request.output_form = &FILE_OUTPUT;
  request.work_prefix = env_tmp();
  // A lock that did not fail may still hold no descriptor (fd -1); the run then goes on, but
  // discards only work files it made itself.
  request.locked = lock.fd != -1;
  request.workspace = &w;
  Conversion done = convert(request);
  dir_unlock(lock);
  if (converted(done)) return 0;
  job.failure = std::move(done.failure);
  // Only a reader at a terminal is told it: the search converts the song again.
  if (job.log.console && (console_err_speaks_english() || console_err_japanese_terminal())) {
    // Needs no lock: its trial conversions run in memory, and only when the failure is a track too
    // large.
    find_largest_fitting(job.failure, request);
  }
  show_failure(job);
  return -1;
}

}  // namespace zanto
