// Directories on Windows. Names are listed with FindFirstFileA (ANSI code
// page). Windows has no advisory lock on a directory, so the lock is a named
// mutex of the session, named after the directory's volume serial number and
// file index: every spelling of one directory (drive letters, letter case,
// short names, links) names the same mutex, and no file is created. A mutex
// left by a run that died is handed to the next waiter.
#if defined(_WIN32)

#include "platform/directory.h"
#include "platform/syscalls.h"

#include <algorithm>
#include <cstdio>
#include <windows.h>

namespace zanto {

namespace {

// "" is the current directory and "C:" the current directory of drive C.
std::string dir_path(const std::string& dir) {
  if (dir.empty()) return ".";
  if (dir.back() == ':') return dir + ".";
  return dir;
}

}  // namespace

std::vector<std::string> dir_list_files(const std::string& dir) {
  std::vector<std::string> names;
  std::string pattern = dir.empty() ? std::string("*") : dir + "*";
  WIN32_FIND_DATAA found;
  HANDLE search = sys.FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    names.push_back(found.cFileName);
  } while (sys.FindNextFileA(search, &found));
  sys.FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

EntryKind kind_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::file;
}

}  // namespace

int dir_entries(const std::string& dir, std::vector<DirEntry>& entries) {
  entries.clear();
  std::string pattern = dir.empty() ? std::string("*") : dir + (dir.back() == '\\' || dir.back() == '/' ? "*" : "\\*");
  WIN32_FIND_DATAA found;
  HANDLE search = sys.FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    entries.push_back({name, kind_of(found.dwFileAttributes)});
  } while (sys.FindNextFileA(search, &found));
  sys.FindClose(search);
  return 0;
}

EntryKind path_kind(const std::string& path, bool follow_links, OsFileId* id) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = sys.CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return EntryKind::none;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL known = sys.GetFileInformationByHandle(h, &info);
  bool disk = sys.GetFileType(h) == FILE_TYPE_DISK;
  sys.CloseHandle(h);
  if (!known) return EntryKind::none;
  if (id) {
    *id = OsFileId{info.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }
  return disk ? kind_of(info.dwFileAttributes) : EntryKind::other;
}

int dir_make_all(const std::string& path) {
  if (path.empty()) return 0;
  for (std::string::size_type at = path.find_first_of("\\/", 1);; at = path.find_first_of("\\/", at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    if (!part.empty() && part.back() != ':' && part.back() != '\\' && part.back() != '/') {
      if (!sys.CreateDirectoryA(part.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return -1;
    }
    if (at == std::string::npos) break;
  }
  DWORD attributes = sys.GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : -1;
}

DirLock dir_lock(const std::string& dir) {
  DirLock lock;
  HANDLE d = sys.CreateFileA(dir_path(dir).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (d == INVALID_HANDLE_VALUE) return lock;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL known = sys.GetFileInformationByHandle(d, &info);
  sys.CloseHandle(d);
  if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return lock;
  lock.failed = true;  // until the mutex is held
  char name[64];
  std::snprintf(name, sizeof name, "Local\\zanto-work-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE mutex = sys.CreateMutexA(nullptr, FALSE, name);
  if (!mutex) return lock;
  DWORD waited = sys.WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    sys.CloseHandle(mutex);
    return lock;
  }
  lock.fd = reinterpret_cast<std::intptr_t>(mutex);
  lock.failed = false;
  return lock;
}

void dir_unlock(DirLock& lock) {
  if (lock.fd == -1) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(lock.fd);
  ::ReleaseMutex(mutex);
  sys.CloseHandle(mutex);
  lock.fd = -1;
}

}  // namespace zanto

#endif
