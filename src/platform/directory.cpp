// Directories on POSIX systems: readdir, and flock on a descriptor of the
// directory itself.
#if !defined(_WIN32)

#include "platform/directory.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zanto {

namespace {

std::string dir_or_current(const std::string& dir) { return dir.empty() ? std::string(".") : dir; }

}  // namespace

std::vector<std::string> dir_list_files(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir_or_current(dir).c_str());
  if (!d) return names;
  int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

DirLock dir_lock(const std::string& dir) {
  DirLock lock;
  int fd;
  do fd = ::open(dir_or_current(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return lock;
  int r;
  do r = ::flock(fd, LOCK_EX);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return lock;
  }
  lock.fd = fd;
  return lock;
}

void dir_unlock(DirLock& lock) {
  if (lock.fd < 0) return;
  ::flock(static_cast<int>(lock.fd), LOCK_UN);
  ::close(static_cast<int>(lock.fd));
  lock.fd = -1;
}

}  // namespace zanto

#endif
