// Directories on Windows. Names are listed with FindFirstFileA (ANSI code
// page). Windows has no advisory lock on a directory, so the lock is a named
// mutex of the session, named after the directory's volume serial number and
// file index: every spelling of one directory (drive letters, letter case,
// short names, links) names the same mutex, and no file is created. A mutex
// left by a run that died is handed to the next waiter.
#if defined(_WIN32)

#include "platform/directory.h"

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
  HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    names.push_back(found.cFileName);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

DirLock dir_lock(const std::string& dir) {
  DirLock lock;
  HANDLE d = ::CreateFileA(dir_path(dir).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (d == INVALID_HANDLE_VALUE) return lock;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL known = ::GetFileInformationByHandle(d, &info);
  ::CloseHandle(d);
  if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return lock;
  lock.failed = true;  // until the mutex is held
  char name[64];
  std::snprintf(name, sizeof name, "Local\\zanto-work-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber), static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name);
  if (!mutex) return lock;
  DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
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
  ::CloseHandle(mutex);
  lock.fd = -1;
}

}  // namespace zanto

#endif
