// Outputs of a batch on Windows: a fresh name made with CREATE_NEW beside the
// target, FlushFileBuffers for each, MoveFileEx to give it its name. A file
// cannot be renamed while a handle is open on it, so it is closed first.
#if defined(_WIN32)

#include "platform/staged.h"

#include <cstdio>
#include <windows.h>

#include "platform/fault.h"
#include "platform/signals.h"

namespace zanto {

namespace {

void drop_named(std::string& made) {
  if (made.empty()) return;
  ::DeleteFileA(made.c_str());
  doomed_drop(made);
  made.clear();
}

}  // namespace

StageStatus staged_begin(const std::string& target, bool replace, StagedFile& s) {
  s = StagedFile();
  if (fault_watches(target) && fault_hit(FaultCall::create, target)) return StageStatus::failed;
  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long n = static_cast<unsigned long>(::InterlockedIncrement(&counter));
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".zanto-%lx-%lx", ::GetCurrentProcessId(), n);
    const std::string name = target + suffix;
    FileId id;
    signals_hold();
    File f = file_create_exclusive(name, OpenMode::read_write, id, false);
    if (f.is_open()) doomed_add(name);
    signals_resume();
    if (f.is_open()) {
      s.file = std::move(f);
      s.target = target;
      s.temp_path = name;
      s.replace = replace;
      return StageStatus::ok;
    }
    const DWORD err = ::GetLastError();
    if (err == ERROR_PATH_NOT_FOUND) return StageStatus::no_directory;
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return StageStatus::failed;
  }
  return StageStatus::failed;
}

void staged_sync(std::vector<StagedFile>& files, std::vector<bool>& ok) {
  ok.assign(files.size(), true);
  for (size_t i = 0; i < files.size(); ++i) {
    StagedFile& s = files[i];
    if (file_flush(s.file) != 0 || (fault_watches(s.target) && fault_hit(FaultCall::sync, s.target)) ||
        !::FlushFileBuffers(reinterpret_cast<HANDLE>(file_os_handle(s.file)))) {
      ok[i] = false;
    }
  }
}

NameStatus staged_name(StagedFile& s) {
  NameStatus status = NameStatus::failed;
  file_close(s.file);
  if (!(fault_watches(s.target) && fault_hit(FaultCall::rename, s.target))) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (s.replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExA(s.temp_path.c_str(), s.target.c_str(), flags)) {
      doomed_drop(s.temp_path);
      s.temp_path.clear();
      status = NameStatus::named;
    } else if (::GetLastError() == ERROR_ALREADY_EXISTS || ::GetLastError() == ERROR_FILE_EXISTS) {
      status = NameStatus::exists;
    }
  }
  drop_named(s.temp_path);
  s = StagedFile();
  return status;
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH has put each name on the disk.
void staged_sync_directories(const std::vector<std::string>&) {}

void staged_abort(StagedFile& s) {
  if (s.file.is_open()) file_close(s.file);
  drop_named(s.temp_path);
  s = StagedFile();
}

}  // namespace zanto

#endif
