#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <thread>
#include <utility>


namespace zanto {

namespace {

// The buffer, taken when first needed. Without one the handle still works,
// one system call per record.
bool has_buffer(File& f) {
  if (!f.buf) f.buf = new (std::nothrow) uint8_t[FILE_BUFFER_SIZE];
  return f.buf != nullptr;
}

// Puts the system handle at `offset`, seeking only when it stands elsewhere.
bool place_os(File& f, int64_t offset) {
  // After a failed transfer os_pos is -1, which equals no valid offset, so the next transfer seeks
  // afresh.
  if (f.os_pos == offset) return true;
  f.os_pos = os_seek(f.os, offset, false);
  return f.os_pos == offset;
}

// Forgets the data read ahead; the handle's position stays where it is.
// Bytes waiting to be written stay too.
void drop_read(File& f) {
  // While writing, pos counts pending bytes, and moving base past them would lose them. While
  // reading, base 0 with pos 100 of 4096 becomes base 100, pos 0; os_pos stays 4096, so the next
  // transfer seeks back.
  if (f.write_end != 0) return;
  f.base += f.pos;
  f.pos = 0;
  f.read_end = 0;
}

// Hands the pending bytes to the system. On a failure they are dropped: the
// caller reports it, and the run ends.
int flush_pending(File& f) {
  if (f.write_end == 0) return 0;
  long n = f.pos;
  int64_t at = f.base;
  // The buffer is emptied and base moved on before the write, so a failed flush is not tried again
  // by a later call or by the destructor.
  f.write_end = 0;
  f.pos = 0;
  f.base += n;
  if (n == 0) return 0;
  if (!place_os(f, at)) return -1;
  if (os_write(f.os, f.buf, n) != n) {
    // A short write may have moved the handle by some unknown amount.
    f.os_pos = -1;
    return -1;
  }
  f.os_pos = at + n;
  return 0;
}

// Flushes without a report, closes and gives the buffer back.
void discard(File& f) {
  if (f.is_open()) {
    flush_pending(f);
    os_close(f.os);
  }
  delete[] f.buf;
  f.buf = nullptr;
  f.os = NO_OS_HANDLE;
  f.base = f.os_pos = 0;
  f.pos = f.read_end = f.write_end = 0;
  f.fill = FILE_BUFFER_SIZE;
  f.known_end = -1;
}

File make_file(OsHandle h, OpenMode mode) {
  File f;
  f.os = h;
  f.writable = mode != OpenMode::read_only;
  return f;
}

}  // namespace

File::File(File&& other) noexcept
    : os(other.os),
      writable(other.writable),
      buf(other.buf),
      base(other.base),
      pos(other.pos),
      read_end(other.read_end),
      write_end(other.write_end),
      os_pos(other.os_pos),
      fill(other.fill),
      known_end(other.known_end) {
  other.os = NO_OS_HANDLE;
  other.buf = nullptr;
  other.pos = other.read_end = other.write_end = 0;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    discard(*this);
    os = other.os;
    writable = other.writable;
    buf = other.buf;
    base = other.base;
    pos = other.pos;
    read_end = other.read_end;
    write_end = other.write_end;
    os_pos = other.os_pos;
    fill = other.fill;
    known_end = other.known_end;
    other.os = NO_OS_HANDLE;
    other.buf = nullptr;
    other.pos = other.read_end = other.write_end = 0;
  }
  return *this;
}

File::~File() { discard(*this); }

File file_adopt(OsHandle h) { return make_file(h, OpenMode::read_write); }

File file_open(const std::string& path, OpenMode mode, bool* not_regular) {
  OsHandle h = os_open(path, mode, not_regular);
  return h == NO_OS_HANDLE ? File() : make_file(h, mode);
}

File file_create(const std::string& path, OpenMode mode) {
  OsHandle h = os_create(path, mode);
  return h == NO_OS_HANDLE ? File() : make_file(h, mode);
}

File file_create_exclusive(const std::string& path, OpenMode mode, FileId& id, bool replace_own) {
  bool existed = false;
  OsHandle h = os_create_private(path, mode, existed);
  if (h == NO_OS_HANDLE && existed && replace_own && os_is_own_file(path) && os_remove(path) == 0) {
    h = os_create_private(path, mode, existed);
  }
  if (h == NO_OS_HANDLE) return File();
  if (!os_file_id(h, id)) {
    os_close(h);
    os_remove(path);
    return File();
  }
  return make_file(h, mode);
}

File file_open_same(const std::string& path, OpenMode mode, const FileId& id) {
  int64_t size = -1;
  OsHandle h = os_open_same(path, mode, id, mode == OpenMode::read_only ? &size : nullptr);
  if (h == NO_OS_HANDLE) return File();
  File f = make_file(h, mode);
  f.known_end = size;
  return f;
}

long file_read_slow(File& f, void* buf, long n) {
  if (!f.is_open() || n < 0) return -1;
  if (flush_pending(f) != 0) return -1;
  auto* out = static_cast<uint8_t*>(buf);
  long done = 0;
  for (;;) {
    long take = std::min(f.read_end - f.pos, n - done);
    if (take > 0) {
      std::memcpy(out + done, f.buf + f.pos, static_cast<size_t>(take));
      f.pos += take;
      done += take;
    }
    if (done == n) return done;
    drop_read(f);
    long want = n - done;
    if (f.known_end >= 0) {
      if (f.base >= f.known_end) return done;
      if (want > f.known_end - f.base) want = static_cast<long>(f.known_end - f.base);
    }
    if (!place_os(f, f.base)) return -1;
    if (n - done >= FILE_BUFFER_SIZE || !has_buffer(f)) {
      // Read straight into the caller's memory.
      long got = os_read(f.os, out + done, want);
      if (got < 0) {
        f.os_pos = -1;
        return -1;
      }
      f.base += got;
      f.os_pos = f.base;
      return done + got;
    }
    long ask = std::max(f.fill, n - done);
    if (f.known_end >= 0 && ask > f.known_end - f.base) ask = static_cast<long>(f.known_end - f.base);
    long got = os_read(f.os, f.buf, ask);
    f.fill = FILE_BUFFER_SIZE;
    if (got < 0) {
      f.os_pos = -1;
      return -1;
    }
    f.os_pos = f.base + got;
    if (got == 0) return done;
    f.read_end = got;
  }
}

long file_write_slow(File& f, const void* buf, long n) {
  if (!f.is_open() || !f.writable || n < 0) return -1;
  drop_read(f);
  const auto* in = static_cast<const uint8_t*>(buf);
  bool nothing_pending = f.write_end == 0 || f.pos == 0;
  // A large write that would not fit beside the bytes pending sends them
  // first and goes out on its own, not copied through the buffer.
  if (!nothing_pending && n >= FILE_DIRECT_WRITE && n > FILE_BUFFER_SIZE - f.pos) {
    if (flush_pending(f) != 0) return -1;
    nothing_pending = true;
  }
  if ((nothing_pending && n >= FILE_DIRECT_WRITE) || !has_buffer(f)) {
    // Straight from the caller's memory, in one system call.
    f.write_end = 0;
    f.pos = 0;
    if (!place_os(f, f.base)) return -1;
    long put = os_write(f.os, in, n);
    if (put != n) {
      f.os_pos = -1;
      return -1;
    }
    f.base += n;
    f.os_pos = f.base;
    return n;
  }
  long done = 0;
  while (done < n) {
    if (f.pos == FILE_BUFFER_SIZE && flush_pending(f) != 0) return -1;
    f.write_end = FILE_BUFFER_SIZE;
    long take = std::min(FILE_BUFFER_SIZE - f.pos, n - done);
    std::memcpy(f.buf + f.pos, in + done, static_cast<size_t>(take));
    f.pos += take;
    done += take;
  }
  return n;
}

int file_seek(File& f, int64_t offset) {
  if (!f.is_open() || offset < 0) return -1;
  if (f.read_end > 0 && offset >= f.base && offset <= f.base + f.read_end) {
    f.pos = static_cast<long>(offset - f.base);  // within the data read ahead
    return 0;
  }
  if (flush_pending(f) != 0) return -1;
  drop_read(f);
  f.base = offset;  // the system handle follows at the next read or write
  f.fill = FILE_SEEK_FILL;
  return 0;
}

int file_seek_end(File& f) {
  if (!f.is_open()) return -1;
  if (flush_pending(f) != 0) return -1;
  drop_read(f);
  f.os_pos = os_seek(f.os, 0, true);
  if (f.os_pos < 0) return -1;
  f.base = f.os_pos;
  return 0;
}

int file_flush(File& f) {
  if (!f.is_open()) return -1;
  return flush_pending(f);
}

int file_close(File& f) {
  if (!f.is_open()) return -1;
  bool failed = false;
  if (flush_pending(f) != 0) failed = true;
  if (os_close(f.os) != 0) failed = true;
  f.os = NO_OS_HANDLE;
  discard(f);
  return failed ? -1 : 0;
}

int file_remove_own(const std::string& path, const FileId* id) {
  if (!os_is_own_file(path, id)) return -1;
  return os_remove(path);
}

bool file_probe(const std::string& path) {
  return os_probe(path);
}

namespace {

// A file written over while it is read gives the start of one version and
// the rest of another: it is read again, after a pause that lets a writer
// finish, until a read begins and ends on one version, this many times at most.
constexpr int READ_ATTEMPTS = 5;
constexpr int FIRST_PAUSE_MS = 10;  // doubled after each further read

// How long a file changed within the current tick of the clock that stamps
// files is waited on, in microseconds, before its read counts as changed.
constexpr long SETTLE_LIMIT_US = 50000;

// The size and times of the file. With `settle`, taken once its last change
// lies in an earlier tick of the clock that stamps it, so that a write during
// the read must move its times; `settled` says whether that came about
// within a few ticks.
bool file_state(File& f, OsFileState& state, bool settle, bool& settled) {
  settled = true;
  for (long waited_us = 0;;) {
    if (!os_file_state(f.os, state)) return false;
    const long left_us = settle ? os_changed_this_tick(state) : 0;
    if (left_us == 0) return true;
    if (waited_us >= SETTLE_LIMIT_US) break;
    std::this_thread::sleep_for(std::chrono::microseconds(left_us));
    waited_us += left_us;
  }
  settled = false;
  return true;
}

ReadAll read_once(const std::string& path, HeapBytes& bytes, size_t limit) {
  bytes.clear();
  errno = 0;
  File f = file_open(path, OpenMode::read_only);
  if (!f.is_open()) return errno == EMFILE || errno == ENFILE ? ReadAll::too_many_files : ReadAll::cannot_open;
  OsFileState before, after;
  bool settled = true, unused = true;
  if (!file_state(f, before, true, settled)) return ReadAll::read_error;
  size_t first = before.size > 0 ? static_cast<size_t>(before.size) + 1 : static_cast<size_t>(FILE_BUFFER_SIZE);
  if (limit && first > limit + 1) first = limit + 1;
  if (!bytes.reserve(first)) return ReadAll::no_memory;
  for (;;) {
    if (bytes.capacity == bytes.size && !bytes.reserve(bytes.size + FILE_BUFFER_SIZE)) return ReadAll::no_memory;
    const long want = static_cast<long>(std::min<size_t>(bytes.capacity - bytes.size, FILE_BUFFER_SIZE));
    const long got = file_read(f, bytes.data + bytes.size, want);
    if (got < 0) return ReadAll::read_error;
    bytes.size += static_cast<size_t>(got);
    if (limit && bytes.size > limit) return ReadAll::too_large;
    if (got < want) break;
  }
  // Bytes that cannot be shown to be of one version are not the song.
  if (!file_state(f, after, false, unused)) {
    bytes.clear();
    return ReadAll::read_error;
  }
  if (!settled || after != before || static_cast<int64_t>(bytes.size) != after.size) return ReadAll::changed;
  return ReadAll::ok;
}

}  // namespace

ReadAll file_read_all(const std::string& path, HeapBytes& bytes, size_t limit) {
  int pause_ms = FIRST_PAUSE_MS;
  for (int attempt = 1;; ++attempt) {
    const ReadAll status = read_once(path, bytes, limit);
    if (status != ReadAll::changed || attempt == READ_ATTEMPTS) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    pause_ms *= 2;
  }
}

}  // namespace zanto
