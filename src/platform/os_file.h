// The raw files of the operating system, under the buffered handles of
// files.h: one call each to open, create, read, write, seek, close and
// delete, on a native handle. Nothing else in the program calls these.
#pragma once

#include <cstdint>
#include <string>

namespace zanto {

enum class OpenMode { read_only, write_only, read_write };

// A native handle held as an integer: a descriptor here, a handle value on
// systems whose handles are pointers. NO_OS_HANDLE is none.
using OsHandle = std::intptr_t;
inline constexpr OsHandle NO_OS_HANDLE = -1;

// Opens an existing file, neither created nor truncated; NO_OS_HANDLE on failure.
OsHandle os_open(const std::string& path, OpenMode mode);
// Creates or truncates the file, with read and write permission.
OsHandle os_create(const std::string& path, OpenMode mode);
// Reads up to n bytes, retrying until n or the end of the file: the count
// read, or -1 on an error.
long os_read(OsHandle h, void* buf, long n);
// Writes n bytes, retrying partial writes: n, fewer when the system stopped
// writing, or -1 when it wrote nothing and reported an error.
long os_write(OsHandle h, const void* buf, long n);
// Moves to an absolute offset, or to the end when `to_end` is set (offset
// ignored): the new offset, or -1.
int64_t os_seek(OsHandle h, int64_t offset, bool to_end);
// 0 or -1; the handle is gone either way.
int os_close(OsHandle h);
int os_remove(const std::string& path);

}  // namespace zanto
