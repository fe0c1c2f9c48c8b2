// The raw file calls on POSIX systems.
#if !defined(_WIN32)

#include "platform/os_file.h"
#include "platform/syscalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zanto {

namespace {

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_only: return O_RDONLY;
    case OpenMode::write_only: return O_WRONLY;
    case OpenMode::read_write: return O_RDWR;
  }
  return O_RDONLY;
}

int fd_of(OsHandle h) { return static_cast<int>(h); }

// The effective user, asked once: the program never changes it, and the
// checks of every work file compare against it.
uid_t own_user() {
  static const uid_t uid = ::geteuid();
  return uid;
}

OsFileId id_of(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

OsHandle open_with(const std::string& path, int flags) {
  int fd;
  do fd = sys.open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? NO_OS_HANDLE : static_cast<OsHandle>(fd);
}

// Keeps the handle if it is a regular file (with `id`: that file, of this
// user), else closes it; `size` (if given) gets its length. A handle of
// os_open drops O_NONBLOCK again, which changes nothing on a regular file,
// so that later calls behave as on any handle. A work file reopened by its
// id keeps it: only this layer reads and writes it, and on a regular file
// the flag has no effect, while the two calls, once per work file, add up.
bool keep_if_regular(int fd, bool* not_regular, const OsFileId* id, int64_t* size = nullptr) {
  struct stat st;
  bool regular = sys.fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!regular && not_regular) *not_regular = true;
  // A file number freed and given to a file of someone else is not the same file.
  bool same = !id || (id_of(st) == *id && st.st_uid == own_user());
  if (regular && same && size) *size = static_cast<int64_t>(st.st_size);
  if (regular && same && id) return true;
  int flags = regular && same ? sys.fcntl(fd, F_GETFL, 0) : -1;
  if (flags < 0 || sys.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    sys.close(fd);
    return false;
  }
  return true;
}

}  // namespace

OsHandle os_open(const std::string& path, OpenMode mode, bool* not_regular) {
  OsHandle h = open_with(path, open_flags(mode) | O_NONBLOCK);
  if (h == NO_OS_HANDLE) {
    // A FIFO without a reader refuses a write-only open with ENXIO.
    if (errno == ENXIO && not_regular) *not_regular = true;
    return NO_OS_HANDLE;
  }
  return keep_if_regular(fd_of(h), not_regular, nullptr) ? h : NO_OS_HANDLE;
}

bool os_probe(const std::string& path) {
  OsHandle h = open_with(path, O_RDONLY | O_NONBLOCK);
  if (h == NO_OS_HANDLE) return false;
  sys.close(fd_of(h));
  return true;
}

OsHandle os_create_private(const std::string& path, OpenMode mode, bool& existed) {
  int fd;
  do fd = sys.open(path.c_str(), open_flags(mode) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  existed = fd < 0 && errno == EEXIST;
  return fd < 0 ? NO_OS_HANDLE : static_cast<OsHandle>(fd);
}

OsHandle os_open_same(const std::string& path, OpenMode mode, const OsFileId& id, int64_t* size) {
  OsHandle h = open_with(path, open_flags(mode) | O_NOFOLLOW | O_NONBLOCK);
  if (h == NO_OS_HANDLE) return NO_OS_HANDLE;
  return keep_if_regular(fd_of(h), nullptr, &id, size) ? h : NO_OS_HANDLE;
}

bool os_file_id(OsHandle h, OsFileId& id) {
  struct stat st;
  if (sys.fstat(fd_of(h), &st) != 0) return false;
  id = id_of(st);
  return true;
}

bool os_file_state(OsHandle h, OsFileState& state) {
  struct stat st;
  if (sys.fstat(fd_of(h), &st) != 0) return false;
  constexpr int64_t NS = 1000000000;
  state.size = static_cast<int64_t>(st.st_size);
  state.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * NS + st.st_mtim.tv_nsec;
  state.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * NS + st.st_ctim.tv_nsec;
  return true;
}

long os_changed_this_tick(const OsFileState& state) {
#if defined(CLOCK_REALTIME_COARSE)
  // Linux stamps a change with the coarse clock, where the file system keeps no finer stamp.
  constexpr int64_t NS = 1000000000;
  struct timespec coarse, fine, res;
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &coarse) != 0 || ::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &fine) != 0) {
    return 0;
  }
  const int64_t tick_start = static_cast<int64_t>(coarse.tv_sec) * NS + coarse.tv_nsec;
  const int64_t tick = static_cast<int64_t>(res.tv_sec) * NS + res.tv_nsec;
  // Later than the next tick is a clock set apart (a server's, say): no telling.
  const auto in_tick = [&](int64_t t) { return t >= tick_start && t < tick_start + 2 * tick; };
  if (!in_tick(state.modified) && !in_tick(state.changed)) return 0;
  const int64_t left = tick_start + tick - (static_cast<int64_t>(fine.tv_sec) * NS + fine.tv_nsec);
  // Past its end, the coarse clock has not moved on yet: a little longer.
  return static_cast<long>((left > 0 ? left : tick / 8) / 1000) + 1;
#else
  (void)state;
  return 0;
#endif
}

bool os_is_own_file(const std::string& path, const OsFileId* id) {
  struct stat st;
  if (sys.lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != own_user()) return false;
  return !id || id_of(st) == *id;
}

OsHandle os_create(const std::string& path, OpenMode mode) {
  return open_with(path, open_flags(mode) | O_CREAT | O_TRUNC);
}

long os_read(OsHandle h, void* buf, long n) {
  long done = 0;
  while (done < n) {
    ssize_t got = sys.read(fd_of(h), static_cast<char*>(buf) + done, static_cast<size_t>(n - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

long os_write(OsHandle h, const void* buf, long n) {
  long done = 0;
  while (done < n) {
    ssize_t put = sys.write(fd_of(h), static_cast<const char*>(buf) + done, static_cast<size_t>(n - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done > 0 ? done : -1;
    done += put;
  }
  return done;
}

int64_t os_seek(OsHandle h, int64_t offset, bool to_end) {
  off_t r = to_end ? sys.lseek(fd_of(h), 0, SEEK_END) : sys.lseek(fd_of(h), static_cast<off_t>(offset), SEEK_SET);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int os_close(OsHandle h) { return sys.close(fd_of(h)) == 0 ? 0 : -1; }

int os_remove(const std::string& path) { return sys.unlink(path.c_str()) == 0 ? 0 : -1; }

}  // namespace zanto

#endif
