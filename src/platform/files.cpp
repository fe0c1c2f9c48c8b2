#include "platform/files.h"

#include "platform/fault.h"

namespace zanto {

File::File(File&& other) noexcept : os(other.os), watched(other.watched) { other.os = NO_OS_HANDLE; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) os_close(os);
    os = other.os;
    watched = other.watched;
    other.os = NO_OS_HANDLE;
  }
  return *this;
}

File::~File() {
  if (is_open()) os_close(os);
}

namespace {

File make_file(OsHandle h, const std::string& path) {
  File f;
  f.os = h;
  f.watched = fault_watches(path);
  return f;
}

}  // namespace

File file_adopt(OsHandle h, const std::string& path) { return make_file(h, path); }

File file_open(const std::string& path, OpenMode mode) {
  if (fault_watches(path) && fault_hit(FaultCall::open)) return File();
  OsHandle h = os_open(path, mode);
  return h == NO_OS_HANDLE ? File() : make_file(h, path);
}

File file_create(const std::string& path, OpenMode mode) {
  if (fault_watches(path) && fault_hit(FaultCall::create)) return File();
  OsHandle h = os_create(path, mode);
  return h == NO_OS_HANDLE ? File() : make_file(h, path);
}

long file_read(File& f, void* buf, long n) {
  if (f.watched && fault_hit(FaultCall::read)) return -1;
  return os_read(f.os, buf, n);
}

long file_write(File& f, const void* buf, long n) {
  if (f.watched && fault_hit(FaultCall::write)) return -1;
  return os_write(f.os, buf, n);
}

int file_seek(File& f, int64_t offset) {
  if (f.watched && fault_hit(FaultCall::seek)) return -1;
  return os_seek(f.os, offset, false) < 0 ? -1 : 0;
}

int file_seek_end(File& f) {
  if (f.watched && fault_hit(FaultCall::seek)) return -1;
  return os_seek(f.os, 0, true) < 0 ? -1 : 0;
}

int file_flush(File& f) {
  if (f.watched && fault_hit(FaultCall::flush)) return -1;
  return f.is_open() ? 0 : -1;
}

int file_close(File& f) {
  if (!f.is_open()) return -1;
  bool failed = f.watched && fault_hit(FaultCall::close);
  OsHandle h = f.os;
  f.os = NO_OS_HANDLE;
  if (os_close(h) != 0) failed = true;
  return failed ? -1 : 0;
}

int file_remove(const std::string& path) {
  if (fault_watches(path) && fault_hit(FaultCall::remove)) return -1;
  return os_remove(path);
}

bool file_probe(const std::string& path) {
  if (fault_watches(path) && fault_hit(FaultCall::probe)) return false;
  OsHandle h = os_open(path, OpenMode::read_only);
  if (h == NO_OS_HANDLE) return false;
  os_close(h);
  return true;
}

}  // namespace zanto
