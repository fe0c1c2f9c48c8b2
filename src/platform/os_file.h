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

// Which file a handle holds: device and file number (volume serial and file
// index on Windows). Two handles on one file give equal ids.
struct OsFileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const OsFileId&) const = default;
};

// Opens an existing regular file, neither created nor truncated, without
// waiting: a FIFO or a device is refused, never waited on, and then
// `not_regular` (if given) is set. NO_OS_HANDLE on failure.
OsHandle os_open(const std::string& path, OpenMode mode, bool* not_regular = nullptr);
// Opens a name without waiting and closes it: true when it exists and can be
// opened for reading, whatever kind of file it is.
bool os_probe(const std::string& path);
// Creates or truncates the file, with read and write permission.
OsHandle os_create(const std::string& path, OpenMode mode);
// Creates a file that did not exist, readable and writable by its owner
// only, never through a symbolic link; `existed` tells a name that was
// already taken from other failures.
OsHandle os_create_private(const std::string& path, OpenMode mode, bool& existed);
// Opens the regular file `id` names at `path`, without following a link and
// without waiting; NO_OS_HANDLE when the name holds anything else. `size`
// (if given) gets its length when that is known, and is left alone otherwise.
OsHandle os_open_same(const std::string& path, OpenMode mode, const OsFileId& id, int64_t* size = nullptr);
// The id of an open handle; false when the system cannot tell.
bool os_file_id(OsHandle h, OsFileId& id);
// What tells one version of a file's content from another: its length and
// the times its data, and its data or its status, last changed, in
// nanoseconds, as fine as the file system keeps them (0 where it keeps no
// such time). A writer that changes the file moves one of them.
struct OsFileState {
  int64_t size = -1;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const OsFileState&) const = default;
};
// The state of the file an open handle holds; false when the system cannot tell.
bool os_file_state(OsHandle h, OsFileState& state);
// A file's times are stamped from a clock that moves in ticks (a few
// milliseconds): writes within one tick leave them as they were. While the
// state's last change lies in the clock's current tick, a write from now on
// could still go unseen: then the microseconds until the tick ends (at least
// 1); 0 once a later write must move them, and where the system does not say.
long os_changed_this_tick(const OsFileState& state);
// True when `path` itself (not what a link points to) is a regular file of
// this user; with `id`, only when it is that file.
bool os_is_own_file(const std::string& path, const OsFileId* id = nullptr);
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
