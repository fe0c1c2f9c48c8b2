/*
 * Keeps two records of the work files: files.made, from each path to the identity of the file made
 * there, and the list an ending signal removes. Creating or claiming a file enters it in both; a
 * successful removal or a discard takes it out of both.
 */
#include "driver/work_store.h"

#include <map>

#include "platform/signals.h"

namespace zanto {

File create_work_file(WorkFiles& files, const std::string& path, OpenMode mode) {
  std::map<std::string, FileId>& made = files.made;
  // Forgotten first, so that a failed creation leaves no old identity to reopen.
  made.erase(path);
  FileId id;
  // Signals wait until the new file is listed; one arriving in between would leave it behind.
  signals_hold();
  File f = file_create_exclusive(path, mode, id, files.locked);
  if (f.is_open()) doomed_add(path);
  signals_resume();
  if (f.is_open()) made[path] = id;
  return f;
}

File open_work_file(WorkFiles& files, const std::string& path, OpenMode mode) {
  auto it = files.made.find(path);
  if (it == files.made.end()) return File();
  return file_open_same(path, mode, it->second);
}

int remove_work_file(WorkFiles& files, const std::string& path) {
  auto it = files.made.find(path);
  if (it == files.made.end()) return -1;
  // On failure both records stay, so a later discard can try again.
  if (file_remove_own(path, &it->second) != 0) return -1;
  files.made.erase(it);
  doomed_drop(path);
  return 0;
}

void discard_work_file(WorkFiles& files, const std::string& path) {
  auto it = files.made.find(path);
  const bool ours = it != files.made.end();
  // Without the lock, a file this run did not make may be another run's.
  if (ours || files.locked) file_remove_own(path, ours ? &it->second : nullptr);
  if (ours) files.made.erase(it);
  doomed_drop(path);
}

bool claim_work_file(WorkFiles& files, const std::string& path) {
  File f = file_open(path, OpenMode::read_only);
  FileId id;
  // The identity comes from the open file and is then checked against the path, so a name switched
  // in between is refused.
  if (!f.is_open() || !os_file_id(file_os_handle(f), id) || !os_is_own_file(path, &id)) return false;
  files.made[path] = id;
  doomed_add(path);
  return true;
}

}  // namespace zanto
