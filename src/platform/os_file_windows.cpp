// The raw file calls on Windows, through the ANSI ("A") functions, so that
// names are bytes of the system's ANSI code page as the DOS tool took them.
// Win32 handles have no text mode: every byte is read and written as it is.
// Files are shared for reading and writing but not for deletion, so a file
// still open cannot be deleted, as on every Windows program's files.
#if defined(_WIN32)

#include "platform/os_file.h"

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
  HANDLE h = ::CreateFileA(path.c_str(), access_of(mode), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? NO_OS_HANDLE : reinterpret_cast<OsHandle>(h);
}

}  // namespace

OsHandle os_open(const std::string& path, OpenMode mode) { return open_with(path, mode, OPEN_EXISTING); }

OsHandle os_create(const std::string& path, OpenMode mode) { return open_with(path, mode, CREATE_ALWAYS); }

long os_read(OsHandle h, void* buf, long n) {
  long done = 0;
  while (done < n) {
    DWORD got = 0;
    if (!::ReadFile(handle_of(h), static_cast<char*>(buf) + done, static_cast<DWORD>(n - done), &got, nullptr)) {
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
    BOOL ok = ::WriteFile(handle_of(h), static_cast<const char*>(buf) + done, static_cast<DWORD>(n - done), &put,
                          nullptr);
    if (!ok || put == 0) return done > 0 ? done : -1;
    done += static_cast<long>(put);
  }
  return done;
}

int64_t os_seek(OsHandle h, int64_t offset, bool to_end) {
  LARGE_INTEGER distance, now;
  distance.QuadPart = to_end ? 0 : offset;
  if (!::SetFilePointerEx(handle_of(h), distance, &now, to_end ? FILE_END : FILE_BEGIN)) return -1;
  return static_cast<int64_t>(now.QuadPart);
}

int os_close(OsHandle h) { return ::CloseHandle(handle_of(h)) ? 0 : -1; }

int os_remove(const std::string& path) { return ::DeleteFileA(path.c_str()) ? 0 : -1; }

}  // namespace zanto

#endif
