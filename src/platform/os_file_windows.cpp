// The raw file calls on Windows, through the ANSI ("A") functions, so that
// names are bytes of the system's ANSI code page as the DOS tool took them.
// Win32 handles have no text mode: every byte is read and written as it is.
// Files are shared for reading and writing but not for deletion, so a file
// still open cannot be deleted, as on every Windows program's files; work
// files alone share deletion too, so that the console handler can delete
// them while the program still holds them.
#if defined(_WIN32)

#include "platform/os_file.h"
#include "platform/syscalls.h"

#include <windows.h>

namespace zanto {

namespace {

HANDLE handle_of(OsHandle h) { return reinterpret_cast<HANDLE>(h); }

DWORD access_of(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_only: return GENERIC_READ;
    case OpenMode::write_only: return GENERIC_WRITE;
    case OpenMode::read_write: return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

OsHandle open_with(const std::string& path, OpenMode mode, DWORD disposition) {
  HANDLE h = sys.CreateFileA(path.c_str(), access_of(mode), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? NO_OS_HANDLE : reinterpret_cast<OsHandle>(h);
}

OsFileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool same_file(HANDLE h, const OsFileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!sys.GetFileInformationByHandle(h, &info)) return false;
  return id_of(info) == id && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

OsHandle os_open(const std::string& path, OpenMode mode, bool* not_regular) {
  OsHandle h = open_with(path, mode, OPEN_EXISTING);
  if (h == NO_OS_HANDLE) return NO_OS_HANDLE;
  // A disk file only: not a console, a pipe or a device.
  if (sys.GetFileType(handle_of(h)) != FILE_TYPE_DISK) {
    sys.CloseHandle(handle_of(h));
    if (not_regular) *not_regular = true;
    return NO_OS_HANDLE;
  }
  return h;
}

bool os_probe(const std::string& path) {
  OsHandle h = open_with(path, OpenMode::read_only, OPEN_EXISTING);
  if (h == NO_OS_HANDLE) return false;
  sys.CloseHandle(handle_of(h));
  return true;
}

OsHandle os_create_private(const std::string& path, OpenMode mode, bool& existed) {
  HANDLE h = sys.CreateFileA(path.c_str(), access_of(mode), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  existed = h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS;
  return h == INVALID_HANDLE_VALUE ? NO_OS_HANDLE : reinterpret_cast<OsHandle>(h);
}

OsHandle os_open_same(const std::string& path, OpenMode mode, const OsFileId& id, int64_t* size) {
  HANDLE h = sys.CreateFileA(path.c_str(), access_of(mode), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return NO_OS_HANDLE;
  if (sys.GetFileType(h) != FILE_TYPE_DISK || !same_file(h, id)) {
    sys.CloseHandle(h);
    return NO_OS_HANDLE;
  }
  LARGE_INTEGER length;
  if (size && sys.GetFileSizeEx(h, &length)) *size = static_cast<int64_t>(length.QuadPart);
  return reinterpret_cast<OsHandle>(h);
}

bool os_file_id(OsHandle h, OsFileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!sys.GetFileInformationByHandle(handle_of(h), &info)) return false;
  id = id_of(info);
  return true;
}

// The times in units of 100 ns; FAT keeps no change time (0 then).
bool os_file_state(OsHandle h, OsFileState& state) {
  LARGE_INTEGER length;
  FILE_BASIC_INFO basic;
  if (!sys.GetFileSizeEx(handle_of(h), &length) ||
      !sys.GetFileInformationByHandleEx(handle_of(h), FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  state.size = static_cast<int64_t>(length.QuadPart);
  state.modified = static_cast<int64_t>(basic.LastWriteTime.QuadPart) * 100;
  state.changed = static_cast<int64_t>(basic.ChangeTime.QuadPart) * 100;
  return true;
}

// NTFS stamps a change with the system time of its last tick (about 16 ms),
// the time GetSystemTimeAsFileTime gives.
long os_changed_this_tick(const OsFileState& state) {
  constexpr int64_t TICK_NS = 15625000;
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const int64_t tick_start =
      ((static_cast<int64_t>(now.dwHighDateTime) << 32) | static_cast<int64_t>(now.dwLowDateTime)) * 100;
  const auto in_tick = [&](int64_t t) { return t >= tick_start && t < tick_start + 2 * TICK_NS; };
  return in_tick(state.modified) || in_tick(state.changed) ? static_cast<long>(TICK_NS / 1000) : 0;
}

// Windows gives files no owner that matters here: any plain file (not a
// directory, not a link) counts.
bool os_is_own_file(const std::string& path, const OsFileId* id) {
  DWORD attributes = sys.GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
    return false;
  }
  if (!id) return true;
  HANDLE h = sys.CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool same = same_file(h, *id);
  sys.CloseHandle(h);
  return same;
}

OsHandle os_create(const std::string& path, OpenMode mode) { return open_with(path, mode, CREATE_ALWAYS); }

long os_read(OsHandle h, void* buf, long n) {
  long done = 0;
  while (done < n) {
    DWORD got = 0;
    if (!sys.ReadFile(handle_of(h), static_cast<char*>(buf) + done, static_cast<DWORD>(n - done), &got, nullptr)) {
      return -1;
    }
    if (got == 0) break;
    done += static_cast<long>(got);
  }
  return done;
}

long os_write(OsHandle h, const void* buf, long n) {
  long done = 0;
  while (done < n) {
    DWORD put = 0;
    BOOL ok = sys.WriteFile(handle_of(h), static_cast<const char*>(buf) + done, static_cast<DWORD>(n - done), &put,
                          nullptr);
    if (!ok || put == 0) return done > 0 ? done : -1;
    done += static_cast<long>(put);
  }
  return done;
}

int64_t os_seek(OsHandle h, int64_t offset, bool to_end) {
  LARGE_INTEGER distance, now;
  distance.QuadPart = to_end ? 0 : offset;
  if (!sys.SetFilePointerEx(handle_of(h), distance, &now, to_end ? FILE_END : FILE_BEGIN)) return -1;
  return static_cast<int64_t>(now.QuadPart);
}

int os_close(OsHandle h) { return sys.CloseHandle(handle_of(h)) ? 0 : -1; }

int os_remove(const std::string& path) { return sys.DeleteFileA(path.c_str()) ? 0 : -1; }

}  // namespace zanto

#endif
