// Files by handle, in binary. Every call moves one whole record; a count
// below the one asked for is the caller's failure to judge.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os_file.h"

namespace zanto {

// An open file. It closes itself, without reporting, when it goes out of scope,
// so that a failing operation leaves nothing open behind it.
struct File {
  OsHandle os = NO_OS_HANDLE;
  bool watched = false;  // counted by the fault seam

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool is_open() const { return os != NO_OS_HANDLE; }
};

// Opens an existing file; it is neither created nor truncated.
File file_open(const std::string& path, OpenMode mode);
// Creates the file, or truncates it, with read and write permission.
File file_create(const std::string& path, OpenMode mode);
// Bytes moved, fewer only at the end of the file; -1 on an error.
long file_read(File& f, void* buf, long n);
long file_write(File& f, const void* buf, long n);
// Absolute offset from the start, or the end; 0 or -1.
int file_seek(File& f, int64_t offset);
int file_seek_end(File& f);
// Writes out whatever the handle still holds; 0 or -1.
int file_flush(File& f);
// Flushes and closes; 0 or -1. The handle is closed either way.
int file_close(File& f);
int file_remove(const std::string& path);
// Opens the name for reading and closes it at once: true if it could be opened.
bool file_probe(const std::string& path);

// A handle over a native file opened by other platform code; the fault seam
// watches it by `path` like any other.
File file_adopt(OsHandle h, const std::string& path);
// The native handle under an open file, for other platform code.
inline OsHandle file_os_handle(const File& f) { return f.os; }

}  // namespace zanto
