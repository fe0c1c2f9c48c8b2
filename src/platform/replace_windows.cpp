// Replacing a file on Windows: the final path of an open handle, a fresh name
// made with CREATE_NEW, and MoveFileEx with MOVEFILE_REPLACE_EXISTING. A file
// cannot be renamed or replaced while a handle is open on it, so the caller
// closes both files first (the assembly does).
#if defined(_WIN32)

#include "platform/replace.h"

#include <cstdio>
#include <windows.h>

#include "platform/fault.h"

namespace zanto {

namespace {

HANDLE open_existing(const std::string& path, DWORD access, DWORD flags) {
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

File adopt(HANDLE h, const std::string& path) { return file_adopt(reinterpret_cast<OsHandle>(h), path); }

// "\\?\C:\dir" is "C:\dir" and "\\?\UNC\server\share" is "\\server\share".
std::string without_long_prefix(const std::string& path) {
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

File file_open_keep(const std::string& path, bool& created) {
  created = false;
  if (fault_watches(path) && fault_hit(FaultCall::create)) return File();
  // An existing file is opened as it is; a missing one is made with
  // CREATE_NEW, so that `created` is true only for a file this call made.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE h = open_existing(path, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
    if (h != INVALID_HANDLE_VALUE) return adopt(h, path);
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) return File();
    h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      created = true;
      return adopt(h, path);
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return File();
  }
  return File();
}

std::string file_real_path(const std::string& path) {
  HANDLE h = open_existing(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  char buf[MAX_PATH * 4];
  DWORD n = ::GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  ::CloseHandle(h);
  if (n > 0 && n < sizeof buf) return without_long_prefix(std::string(buf, n));
  n = ::GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

File file_create_beside(const std::string& target, File& mode_of, std::string& temp_path) {
  temp_path.clear();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(file_os_handle(mode_of)), &info)) return File();
  std::string pattern = target + ".zanto-XXXXXX";
  if (fault_watches(pattern) && fault_hit(FaultCall::create)) return File();
  // The replacement keeps the old file's hidden, system and archive marks;
  // it cannot be read-only, since the old one was just opened for writing.
  DWORD kept = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  DWORD seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".zanto-%06lx", static_cast<unsigned long>((seed + attempt) & 0xFFFFFF));
    std::string name = target + suffix;
    HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_NEW, kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      temp_path = name;
      return adopt(h, name);
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return File();
  }
  return File();
}

File file_create_private(const std::string& prefix, std::string& path) {
  path.clear();
  if (fault_watches(prefix) && fault_hit(FaultCall::create)) return File();
  DWORD seed = ::GetCurrentProcessId() * 2654435761u ^ ::GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06lx", static_cast<unsigned long>((seed + attempt) & 0xFFFFFF));
    std::string name = prefix + suffix;
    HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      path = name;
      return adopt(h, name);
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return File();
  }
  return File();
}

int file_replace(const std::string& from, const std::string& to) {
  if ((fault_watches(from) || fault_watches(to)) && fault_hit(FaultCall::rename)) return -1;
  HANDLE h = open_existing(from, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return -1;
  bool flushed = ::FlushFileBuffers(h) != 0;
  ::CloseHandle(h);
  if (!flushed) return -1;
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

bool file_is_empty(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  return !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
}

}  // namespace zanto

#endif
