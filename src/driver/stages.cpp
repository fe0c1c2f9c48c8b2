#include "driver/stages.h"

#include "common/messages.h"
#include "common/settings.h"
#include "convert/convert.h"
#include "driver/cleanup.h"
#include "expand/expand.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/paths.h"
#include "song/assemble.h"
#include "song/split.h"
#include "song/work_files.h"

namespace zanto {

std::string work_directory() {
  NameParts parts = split_name(header_work_path(tmp_prefix()));
  return parts.drive + parts.dir;
}

int run_passes(const std::string& input, const std::string& output) {
  if (split_song(input) != 0) return -1;
  if (no_expand == 1) {
    console_line("\npass2 nothing");
    console_line("pass3 nothing");
  } else if (expand_song(input) != 0) {
    return -1;
  }
  if (convert_timebase() != 0) return -1;
  OutputTarget target;
  if (assemble_song(output, target) != 0) return -1;
  if (patch_header(target) != 0) return -1;
  return 0;
}

int run_passes_locked(const std::string& input, const std::string& output) {
  DirLock lock = dir_lock(work_directory());
  // Never unlocked: runs sharing the directory would take each other's files.
  if (lock.failed) {
    console_message(msg::lock_cannot_create);
    return -1;
  }
  work_files_locked(lock.fd != -1);
  int status = run_passes(input, output);
  if (status != 0) remove_work_files();
  dir_unlock(lock);
  work_files_locked(true);
  return status;
}

}  // namespace zanto
