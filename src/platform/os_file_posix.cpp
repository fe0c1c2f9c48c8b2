// The raw file calls on POSIX systems.
#if !defined(_WIN32)

#include "platform/os_file.h"

#include <cerrno>
#include <fcntl.h>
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

OsHandle open_with(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? NO_OS_HANDLE : static_cast<OsHandle>(fd);
}

}  // namespace

OsHandle os_open(const std::string& path, OpenMode mode) { return open_with(path, open_flags(mode)); }

OsHandle os_create(const std::string& path, OpenMode mode) {
  return open_with(path, open_flags(mode) | O_CREAT | O_TRUNC);
}

long os_read(OsHandle h, void* buf, long n) {
  long done = 0;
  while (done < n) {
    ssize_t got = ::read(fd_of(h), static_cast<char*>(buf) + done, static_cast<size_t>(n - done));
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
    ssize_t put = ::write(fd_of(h), static_cast<const char*>(buf) + done, static_cast<size_t>(n - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done > 0 ? done : -1;
    done += put;
  }
  return done;
}

int64_t os_seek(OsHandle h, int64_t offset, bool to_end) {
  off_t r = to_end ? ::lseek(fd_of(h), 0, SEEK_END) : ::lseek(fd_of(h), static_cast<off_t>(offset), SEEK_SET);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int os_close(OsHandle h) { return ::close(fd_of(h)) == 0 ? 0 : -1; }

int os_remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -1; }

}  // namespace zanto

#endif
