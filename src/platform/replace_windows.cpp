// Replacing a file on Windows: the final path of an open handle, a fresh name
// made with CREATE_NEW, and MoveFileEx with MOVEFILE_REPLACE_EXISTING. A file
// cannot be renamed or replaced while a handle is open on it, so the new file
// is closed first. Windows has no unnamed files: the new file has a name
// while it is written.
#if defined(_WIN32)

#include "platform/replace.h"

#include <cstdio>
#include <windows.h>

#include "platform/signals.h"
#include "platform/syscalls.h"

namespace zanto {

namespace {

constexpr size_t NAME_LIMIT = 255;
constexpr size_t SUFFIX_SIZE = 13;  // ".zanto-" and six digits

HANDLE open_existing(const std::string& path, DWORD access, DWORD flags) {
  return sys.CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

// "\\?\C:\dir" is "C:\dir" and "\\?\UNC\server\share" is "\\server\share".
std::string without_long_prefix(const std::string& path) {
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// The path of the file `h` is open on, links followed; empty when unknown.
std::string final_path(HANDLE h) {
  char buf[MAX_PATH * 4];
  DWORD n = sys.GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return n > 0 && n < sizeof buf ? without_long_prefix(std::string(buf, n)) : std::string();
}

// Where the last separator of `path` ends (0 when there is none).
size_t name_start(const std::string& path) {
  size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? 0 : at + 1;
}

void drop_named(std::string& made) {
  if (made.empty()) return;
  sys.DeleteFileA(made.c_str());
  doomed_drop(made);
  made.clear();
}

}  // namespace

int replace_begin(const std::string& path, Replacement& r) {
  r = Replacement();
  std::string target = path;
  DWORD kept = 0;
  DWORD attributes = sys.GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    HANDLE h = open_existing(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    bool regular = sys.GetFileType(h) == FILE_TYPE_DISK && sys.GetFileInformationByHandle(h, &info) &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    std::string real = final_path(h);
    sys.CloseHandle(h);
    if (!regular) return -1;
    if (!real.empty()) target = real;
    // The replacement keeps the old file's hidden, system and archive marks.
    kept = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    r.target_existed = true;
  } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return -1;
  }
  size_t start = name_start(target);
  std::string base = target.substr(start);
  if (base.size() + SUFFIX_SIZE > NAME_LIMIT) base.resize(NAME_LIMIT - SUFFIX_SIZE);
  std::string stem = target.substr(0, start) + base;
  DWORD seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".zanto-%06lx", static_cast<unsigned long>((seed + attempt) & 0xFFFFFF));
    std::string name = stem + suffix;
    signals_hold();
    HANDLE h = sys.CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = ::GetLastError();
    if (h != INVALID_HANDLE_VALUE) doomed_add(name);
    signals_resume();
    if (h != INVALID_HANDLE_VALUE) {
      r.file = file_adopt(reinterpret_cast<OsHandle>(h));
      r.target = target;
      r.temp_path = name;
      return 0;
    }
    if (error != ERROR_FILE_EXISTS) return -1;
  }
  return -1;
}

int replace_commit(Replacement& r) {
  bool ok = file_flush(r.file) == 0;
  if (ok && !sys.FlushFileBuffers(reinterpret_cast<HANDLE>(file_os_handle(r.file)))) ok = false;
  file_close(r.file);
  // The move and the settling of the run in one step for the handler: once
  // the song is in place, a console event no longer ends the run.
  signals_hold();
  if (ok && !sys.MoveFileExA(r.temp_path.c_str(), r.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
  }
  if (ok) {
    doomed_drop(r.temp_path);
    signals_settle();
  }
  signals_resume();
  if (!ok) {
    drop_named(r.temp_path);
    return -1;
  }
  r = Replacement();
  return 0;
}

void replace_abort(Replacement& r) {
  if (r.file.is_open()) file_close(r.file);
  drop_named(r.temp_path);
  r = Replacement();
}

File file_create_private(const std::string& prefix, std::string& path) {
  path.clear();
  DWORD seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06lx", static_cast<unsigned long>((seed + attempt) & 0xFFFFFF));
    std::string name = prefix + suffix;
    HANDLE h = sys.CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      path = name;
      return file_adopt(reinterpret_cast<OsHandle>(h));
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return File();
  }
  return File();
}

}  // namespace zanto

#endif
