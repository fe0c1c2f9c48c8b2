// Files by handle, in binary. Every call moves one whole record; a count
// below the one asked for is the caller's failure to judge.
//
// Each handle has a buffer of its own, so that records of a few bytes do not
// cost a system call each. Reads, writes and seeks on one handle see one
// coherent file: a read after a write reads what was written, a seek to the
// end finds the end that includes it. Written bytes reach the system when the
// buffer fills, at file_flush, at file_close, before a read or a seek that
// needs them there, and, without a report, when the handle goes out of scope.
// An error met then fails the call that caused the flush. A write of
// FILE_DIRECT_WRITE bytes or more with nothing pending (or more than fits
// beside what is pending, which then goes first), and a read of a buffer's
// size or more, go to the system at once, without a copy.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/heap.h"
#include "platform/os_file.h"

namespace zanto {

inline constexpr long FILE_BUFFER_SIZE = 64 * 1024;
// The first read after a seek asks for this much: a seek to a measure or to
// one byte of a header should not read the rest of the file.
inline constexpr long FILE_SEEK_FILL = 4 * 1024;
inline constexpr long FILE_DIRECT_WRITE = 4 * 1024;

// An open file. It flushes and closes itself, without reporting, when it goes
// out of scope, so that a failing operation leaves nothing open behind it.
struct File {
  OsHandle os = NO_OS_HANDLE;
  bool writable = false;
  uint8_t* buf = nullptr;  // FILE_BUFFER_SIZE bytes, taken at the first read or write
  int64_t base = 0;        // file offset of buf[0]
  long pos = 0;            // the handle's position is base + pos
  long read_end = 0;       // bytes of file data in buf while reading, else 0
  long write_end = 0;      // FILE_BUFFER_SIZE while writing (buf[0, pos) pending), else 0
  int64_t os_pos = 0;      // where the system handle stands; -1 unknown
  long fill = FILE_BUFFER_SIZE;  // bytes asked for at the next refill: fewer right after a seek
  // A work file reopened for reading: its length then, where its data ends.
  // No read is asked past it, so that reading one whole takes one call. -1: unknown.
  int64_t known_end = -1;

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool is_open() const { return os != NO_OS_HANDLE; }
};

// Opens an existing regular file; it is neither created nor truncated. A
// FIFO, a device or a directory is refused at once, never waited on, and
// then `not_regular` (if given) is set.
File file_open(const std::string& path, OpenMode mode, bool* not_regular = nullptr);
// Creates the file, or truncates it, with read and write permission.
File file_create(const std::string& path, OpenMode mode);

long file_read_slow(File& f, void* buf, long n);
long file_write_slow(File& f, const void* buf, long n);

// Bytes moved, fewer only at the end of the file; -1 on an error.
inline long file_read(File& f, void* buf, long n) {
  if (n <= f.read_end - f.pos) {
    std::memcpy(buf, f.buf + f.pos, static_cast<size_t>(n));
    f.pos += n;
    return n;
  }
  return file_read_slow(f, buf, n);
}

// n, or -1 when the bytes could not be taken or a flush they caused failed.
inline long file_write(File& f, const void* buf, long n) {
  if (n <= f.write_end - f.pos) {
    std::memcpy(f.buf + f.pos, buf, static_cast<size_t>(n));
    f.pos += n;
    return n;
  }
  return file_write_slow(f, buf, n);
}

// Absolute offset from the start, or the end; 0 or -1 (also when the written
// bytes the seek must flush first fail).
int file_seek(File& f, int64_t offset);
int file_seek_end(File& f);
// Writes out whatever the handle still holds; 0 or -1.
int file_flush(File& f);
// Flushes and closes; 0 or -1. The handle is closed either way.
int file_close(File& f);

// What reading a whole file met. too_many_files: it could not be opened for
// want of a descriptor; changed: every read of it, a few, each after a pause,
// found its size or its times changed between the read's start and its end
// (another program was writing it).
enum class ReadAll { ok, cannot_open, no_memory, read_error, too_large, too_many_files, changed };
// Reads the file at `path` whole into `bytes` (emptied first): room for its
// size as it is now and a byte more, so that its end is met without another
// block, and more should it grow. With a `limit`, stops at too_large once
// more than that is in. Whatever went wrong, `bytes` holds what was read,
// except after a failed look at the file's size and times: nothing then.
ReadAll file_read_all(const std::string& path, HeapBytes& bytes, size_t limit = 0);

// Files private to this run (the work files). `id` tells which file a name
// held when this run made it.
using FileId = OsFileId;
// Creates a file readable and writable by this user only, exclusively and
// never through a symbolic link. With `replace_own`, a regular file of this
// user at the name (a run that was killed left it) is removed and made anew;
// anything else there (without `replace_own`, that file too) fails the call
// and is left alone.
File file_create_exclusive(const std::string& path, OpenMode mode, FileId& id, bool replace_own);
// Opens `path` only while it is still the file `id`, not following a link.
File file_open_same(const std::string& path, OpenMode mode, const FileId& id);
// Removes `path` if it is a regular file of this user (with `id`: that file);
// a link is not followed and nothing else is removed. 0 or -1.
int file_remove_own(const std::string& path, const FileId* id = nullptr);
// Opens the name for reading and closes it at once: true if it could be opened.
bool file_probe(const std::string& path);

// A handle over a native file opened by other platform code, standing at its
// start. Its writes are buffered like any other: they reach the file by
// file_flush or file_close.
File file_adopt(OsHandle h);
// The native handle under an open file, for other platform code. Bytes the
// handle still holds are not in the file yet: flush first.
inline OsHandle file_os_handle(const File& f) { return f.os; }

}  // namespace zanto
