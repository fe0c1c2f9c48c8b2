// Replacing a file on POSIX systems: realpath, mkostemp, fsync and rename.
#if !defined(_WIN32)

#include "platform/replace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fault.h"

namespace zanto {

namespace {

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

File adopt(int fd, const std::string& path) { return file_adopt(fd, path); }

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

File file_open_keep(const std::string& path, bool& created) {
  created = false;
  if (fault_watches(path) && fault_hit(FaultCall::create)) return File();
  // An existing file is opened as it is; a missing one is made exclusively,
  // so that `created` is true only for a file this call brought into being.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = open_retrying(path.c_str(), O_WRONLY);
    if (fd >= 0) return adopt(fd, path);
    if (errno != ENOENT) return File();
    fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
      return adopt(fd, path);
    }
    if (errno != EEXIST) return File();
  }
  // A symbolic link to a missing file: create the file it points at.
  int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) return File();
  created = true;
  return adopt(fd, path);
}

std::string file_real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result = resolved;
  std::free(resolved);
  return result;
}

File file_create_beside(const std::string& target, File& mode_of, std::string& temp_path) {
  temp_path.clear();
  struct stat st;
  if (::fstat(static_cast<int>(file_os_handle(mode_of)), &st) != 0) return File();
  std::string pattern = target + ".zanto-XXXXXX";
  if (fault_watches(pattern) && fault_hit(FaultCall::create)) return File();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return File();
  std::string made = name.data();
  // The replacement takes the place of the old file: same permission bits,
  // and the same owner where this process may give it.
  if (::fchmod(fd, st.st_mode & 07777) != 0) {
    ::close(fd);
    ::unlink(made.c_str());
    return File();
  }
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Keeping this process as owner is the best that can be done.
    }
  }
  temp_path = made;
  return adopt(fd, made);
}

File file_create_private(const std::string& prefix, std::string& path) {
  path.clear();
  std::string pattern = prefix + "XXXXXX";
  if (fault_watches(pattern) && fault_hit(FaultCall::create)) return File();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates exclusively, with permission 0600.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return File();
  path = name.data();
  return adopt(fd, path);
}

int file_replace(const std::string& from, const std::string& to) {
  if ((fault_watches(from) || fault_watches(to)) && fault_hit(FaultCall::rename)) return -1;
  int fd = open_retrying(from.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return -1;
  if (::rename(from.c_str(), to.c_str()) != 0) return -1;
  // The new directory entry on the disk as well; the rename has happened, so
  // a failure here changes nothing for the caller.
  int dir = open_retrying(directory_of(to).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

bool file_is_empty(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace zanto

#endif
