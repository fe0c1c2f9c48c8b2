// Outputs of a batch on Windows: a fresh name made with CREATE_NEW beside the
// target, FlushFileBuffers for each, MoveFileEx to give it its name. A file
// cannot be renamed while a handle is open on it, so it is closed first.
#if defined(_WIN32)

#include "platform/staged.h"

#include <cstdio>
#include <windows.h>

#include "platform/directory.h"
#include "platform/signals.h"
#include "platform/syscalls.h"

namespace zanto {

namespace {

void drop_named(std::string& made) {
  if (made.empty()) return;
  sys.DeleteFileA(made.c_str());
  doomed_drop(made);
  made.clear();
}

std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  return last == '/' || last == '\\' || last == ':' ? dir + name : dir + "\\" + name;
}

}  // namespace

// Windows holds no folder open: it has no call that opens a name inside an
// open folder, and its folders below the output folder are made by name.
FolderStatus staged_open_root(const std::string& path, StagedFolder& root) {
  root = StagedFolder();
  if (dir_make_all(path) != 0 || path_kind(path, true, &root.id) != EntryKind::directory) return FolderStatus::failed;
  root.path = path;
  return FolderStatus::ok;
}

FolderStatus staged_open_below(const StagedFolder& root, const std::string& below, StagedFolder& folder) {
  folder = StagedFolder();
  const std::string path = below.empty() ? root.path : joined(root.path, below);
  if (dir_make_all(path) != 0 || path_kind(path, true, &folder.id) != EntryKind::directory) {
    return FolderStatus::failed;
  }
  folder.path = path;
  return FolderStatus::ok;
}

FolderStatus staged_copy_folder(const StagedFolder& folder, StagedFolder& copy) {
  copy = folder;
  return FolderStatus::ok;
}

void staged_close_folder(StagedFolder& folder) { folder = StagedFolder(); }

void staged_remove_dead(const StagedFolder&) {}

long staged_handles_free() { return 1L << 20; }

StageStatus staged_begin(StagedFolder&& folder, const std::string& name, bool replace, StagedFile& s) {
  s = StagedFile();
  s.folder = folder;
  folder = StagedFolder();
  s.name = name;
  const std::string target = joined(s.folder.path, name);
  if (replace) {
    const EntryKind kind = path_kind(target, false);
    if (kind != EntryKind::none && kind != EntryKind::file) return StageStatus::not_regular;
  }
  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long n = static_cast<unsigned long>(::InterlockedIncrement(&counter));
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".zanto-%lx-%lx", ::GetCurrentProcessId(), n);
    const std::string temp = target + suffix;
    FileId id;
    signals_hold();
    File f = file_create_exclusive(temp, OpenMode::read_write, id, false);
    if (f.is_open()) doomed_add(temp);
    signals_resume();
    if (f.is_open()) {
      s.file = std::move(f);
      s.target = target;
      s.temp_path = temp;
      s.replace = replace;
      return StageStatus::ok;
    }
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return StageStatus::failed;
  }
  return StageStatus::failed;
}

void staged_sync(std::vector<StagedFile>& files, std::vector<bool>& ok) {
  ok.assign(files.size(), true);
  for (size_t i = 0; i < files.size(); ++i) {
    StagedFile& s = files[i];
    if (file_flush(s.file) != 0 ||
        !sys.FlushFileBuffers(reinterpret_cast<HANDLE>(file_os_handle(s.file)))) {
      ok[i] = false;
    }
  }
}

NameStatus staged_name(StagedFile& s) {
  NameStatus status = NameStatus::failed;
  file_close(s.file);
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (s.replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (sys.MoveFileExA(s.temp_path.c_str(), s.target.c_str(), flags)) {
    doomed_drop(s.temp_path);
    s.temp_path.clear();
    status = NameStatus::named;
  } else if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) {
    status = NameStatus::exists;
  }
  drop_named(s.temp_path);
  return status;
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH has put each name on the disk.
void staged_sync_folders(std::vector<StagedFolder>& folders) { folders.clear(); }

void staged_abort(StagedFile& s) {
  if (s.file.is_open()) file_close(s.file);
  drop_named(s.temp_path);
  s = StagedFile();
}

}  // namespace zanto

#endif
