#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fault.h"

#ifdef _WIN32
// The C library's handles, in binary mode: no CR LF translation, no ^Z end.
#define ZANTO_OPEN_FLAGS O_BINARY
#else
#define ZANTO_OPEN_FLAGS O_CLOEXEC
#endif

namespace zanto {

File::File(File&& other) noexcept : fd(other.fd), watched(other.watched) { other.fd = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = other.fd;
    watched = other.watched;
    other.fd = -1;
  }
  return *this;
}

File::~File() {
  if (fd >= 0) ::close(fd);
}

namespace {

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_only: return O_RDONLY;
    case OpenMode::write_only: return O_WRONLY;
    case OpenMode::read_write: return O_RDWR;
  }
  return O_RDONLY;
}

File make_file(int fd, const std::string& path) {
  File f;
  f.fd = fd;
  f.watched = fault_watches(path);
  return f;
}

}  // namespace

File file_open(const std::string& path, OpenMode mode) {
  if (fault_watches(path) && fault_hit(FaultCall::open)) return File();
  int fd;
  do fd = ::open(path.c_str(), open_flags(mode) | ZANTO_OPEN_FLAGS);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? File() : make_file(fd, path);
}

File file_create(const std::string& path, OpenMode mode) {
  if (fault_watches(path) && fault_hit(FaultCall::create)) return File();
  int fd;
  do fd = ::open(path.c_str(), open_flags(mode) | O_CREAT | O_TRUNC | ZANTO_OPEN_FLAGS, 0666);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? File() : make_file(fd, path);
}

long file_read(File& f, void* buf, long n) {
  if (f.watched && fault_hit(FaultCall::read)) return -1;
  long done = 0;
  while (done < n) {
    ssize_t got = ::read(f.fd, static_cast<char*>(buf) + done, static_cast<size_t>(n - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

long file_write(File& f, const void* buf, long n) {
  if (f.watched && fault_hit(FaultCall::write)) return -1;
  long done = 0;
  while (done < n) {
    ssize_t put = ::write(f.fd, static_cast<const char*>(buf) + done, static_cast<size_t>(n - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done > 0 ? done : -1;
    done += put;
  }
  return done;
}

int file_seek(File& f, int64_t offset) {
  if (f.watched && fault_hit(FaultCall::seek)) return -1;
  return ::lseek(f.fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

int file_seek_end(File& f) {
  if (f.watched && fault_hit(FaultCall::seek)) return -1;
  return ::lseek(f.fd, 0, SEEK_END) < 0 ? -1 : 0;
}

int file_flush(File& f) {
  if (f.watched && fault_hit(FaultCall::flush)) return -1;
  return f.is_open() ? 0 : -1;
}

int file_close(File& f) {
  if (!f.is_open()) return -1;
  bool failed = f.watched && fault_hit(FaultCall::close);
  int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) failed = true;
  return failed ? -1 : 0;
}

int file_remove(const std::string& path) {
  if (fault_watches(path) && fault_hit(FaultCall::remove)) return -1;
  return ::unlink(path.c_str()) == 0 ? 0 : -1;
}

bool file_probe(const std::string& path) {
  if (fault_watches(path) && fault_hit(FaultCall::probe)) return false;
  int fd = ::open(path.c_str(), O_RDONLY | ZANTO_OPEN_FLAGS);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace zanto
