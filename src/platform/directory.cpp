// Directories on POSIX systems: readdir, and flock on a lock file in a
// directory private to this user.
#if !defined(_WIN32)

#include "platform/directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/signals.h"
#include "platform/syscalls.h"

namespace zanto {

namespace {

std::string dir_or_current(const std::string& dir) { return dir.empty() ? std::string(".") : dir; }

}  // namespace

std::vector<std::string> dir_list_files(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = sys.opendir(dir_or_current(dir).c_str());
  if (!d) return names;
  int dfd = ::dirfd(d);
  while (dirent* e = sys.readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (sys.fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    names.push_back(name);
  }
  sys.closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

}  // namespace

int dir_entries(const std::string& dir, std::vector<DirEntry>& entries) {
  entries.clear();
  const std::string path = dir_or_current(dir);
  DIR* d = sys.opendir(path.c_str());
  if (!d) return errno == EMFILE || errno == ENFILE ? DIR_TOO_MANY_FILES : -1;
  int dfd = ::dirfd(d);
  errno = 0;
  while (dirent* e = sys.readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    EntryKind kind = EntryKind::other;
    switch (e->d_type) {
      case DT_REG: kind = EntryKind::file; break;
      case DT_DIR: kind = EntryKind::directory; break;
      case DT_LNK: kind = EntryKind::link; break;
      case DT_UNKNOWN: {
        // Some file systems do not say; ask for the name itself.
        struct stat st;
        kind = sys.fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? kind_of(st.st_mode) : EntryKind::none;
        break;
      }
      default: break;
    }
    entries.push_back({e->d_name, kind});
  }
  bool failed = errno != 0;
  sys.closedir(d);
  return failed ? -1 : 0;
}

EntryKind path_kind(const std::string& path, bool follow_links, OsFileId* id) {
  struct stat st;
  int r = follow_links ? sys.stat(path.c_str(), &st) : sys.lstat(path.c_str(), &st);
  if (r != 0) return EntryKind::none;
  if (id) *id = OsFileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return kind_of(st.st_mode);
}

int dir_make_all(const std::string& path) {
  if (path.empty()) return 0;
  struct stat st;
  if (sys.stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : -1;
  // Each directory from the top down; one that another thread or process
  // makes at the same moment counts as made.
  for (std::string::size_type at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = at == std::string::npos ? path : path.substr(0, at);
    if (!part.empty() && part.back() != '/' && sys.mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    if (at == std::string::npos) break;
  }
  return sys.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

namespace {

// A directory of this user's alone: owned by this user, not a link, and
// writable by nobody else. Made (mode 0700) when `make` is set and it is missing.
bool private_dir(const std::string& path, bool make) {
  if (path.empty() || path[0] != '/') return false;
  if (make && sys.mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return sys.lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 022) == 0;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The home directory of this user's account, for runs started without HOME.
std::string account_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 16384));
  struct passwd pw, *found = nullptr;
  if (sys.getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir) return {};
  return pw.pw_dir;
}

// The work directory, without its final separators, when it is a directory
// of this user's alone: a lock file there is as safe as anywhere.
std::string private_work_dir(const std::string& dir) {
  std::string path = dir_or_current(dir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (sys.lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022)) {
    return {};
  }
  return path;
}

std::string lock_dir(const std::string& dir) {
  std::string runtime = env("XDG_RUNTIME_DIR");
  if (private_dir(runtime, false)) return runtime;
  std::string uid = std::to_string(::geteuid());
  std::string tmp = "/tmp/zanto-" + uid;
  if (private_dir(tmp, true)) return tmp;
  std::string home = env("HOME");
  if (!home.empty() && private_dir(home + "/.zanto", true)) return home + "/.zanto";
  if (private_dir("/run/user/" + uid, false)) return "/run/user/" + uid;
  std::string account = account_home();
  if (!account.empty() && account != home && private_dir(account + "/.zanto", true)) return account + "/.zanto";
  return private_work_dir(dir);
}

int open_lock_file(const std::string& path) {
  int fd;
  do fd = sys.open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// True when `path` still names the file open as `fd`: a run that held the
// lock before removes the file, and a waiter on the removed file must try again.
bool still_named(int fd, const std::string& path) {
  struct stat held, named;
  return sys.fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
         sys.lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

DirLock dir_lock(const std::string& dir) {
  DirLock lock;
  struct stat work;
  if (sys.stat(dir_or_current(dir).c_str(), &work) != 0 || !S_ISDIR(work.st_mode)) return lock;
  lock.failed = true;
  std::string where = lock_dir(dir);
  if (where.empty()) return lock;
  char name[64];
  std::snprintf(name, sizeof name, "/work-%llx-%llx.lock", static_cast<unsigned long long>(work.st_dev),
                static_cast<unsigned long long>(work.st_ino));
  std::string path = (where == "/" ? std::string() : where) + name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Made and put in the handler's sight in one step, so that a signal
    // during the wait leaves no lock file that nobody holds.
    signals_hold();
    int fd = open_lock_file(path);
    if (fd >= 0) signals_waiting_lock(fd, path);
    signals_resume();
    if (fd < 0) return lock;
    int r;
    do r = sys.flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    signals_hold();
    signals_waiting_lock(-1, std::string());
    bool held = r == 0 && still_named(fd, path);
    if (held) doomed_add(path);
    signals_resume();
    if (held) {
      lock.fd = fd;
      lock.path = path;
      lock.failed = false;
      return lock;
    }
    sys.close(fd);
    if (r != 0) return lock;
  }
  return lock;
}

void dir_unlock(DirLock& lock) {
  if (lock.fd < 0) return;
  // Removed while still held, so that a run waiting on it finds it gone; off
  // the signal list in the same step, so that a signal meanwhile removes it
  // either way.
  signals_hold();
  sys.unlink(lock.path.c_str());
  doomed_drop(lock.path);
  signals_resume();
  sys.flock(static_cast<int>(lock.fd), LOCK_UN);
  sys.close(static_cast<int>(lock.fd));
  lock = DirLock();
}

}  // namespace zanto

#endif
