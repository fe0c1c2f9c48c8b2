/*
 * Makes temporary names beside a target, gives unnamed files a name, passes an old file's owner
 * and mode on to its successor, and clears out leftovers. The suffix and the six-character tail
 * tie two paths together: what temp_pattern and fresh_name build is what temporary_name accepts in
 * the later scan. An exclusive flock tells live from dead, since lock_temporary takes it and the
 * scan removes only files on which it can take the same lock.
 */
#if !defined(_WIN32)

#include "platform/fresh_names.h"
#include "platform/syscalls.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace zanto {

namespace {

constexpr char TEMP_SUFFIX[] = ".zanto-XXXXXX";
// A chain of 40 links still resolves; the loop in resolve_links gives up when the 41st name is a
// link too.
constexpr int MAX_LINKS = 40;

// The longest name the directory takes.
long name_limit(const std::string& dir) {
  long limit = sys.pathconf(dir.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both on failure and where there is no limit.
  return limit > 0 ? limit : 255;
}

// Whether a link whose status is `link`, at `path`, may be followed.
bool may_follow(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir;
  // A directory that cannot be examined counts as one whose links must not be followed.
  if (sys.stat(directory_of(path).c_str(), &dir) != 0) return false;
  bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & (S_IWGRP | S_IWOTH));
  return !shared || link.st_uid == dir.st_uid;
}

// Whether `name` is one this program gives a temporary whose fresh names
// start with `stem`.
bool temporary_name(const std::string& name, const std::string& stem) {
  // Dropping the six X's and the terminating zero leaves ".zanto-".
  static const std::string suffix(TEMP_SUFFIX, sizeof TEMP_SUFFIX - 7);
  if (stem.empty()) {
    // At least one character must precede the suffix: "a.zanto-abc123" passes, ".zanto-abc123"
    // does not.
    if (name.size() <= suffix.size() + 6 || name.compare(name.size() - 6 - suffix.size(), suffix.size(), suffix) != 0) {
      return false;
    }
  } else if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) {
    return false;
  }
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = sys.open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temp_pattern(const std::string& target) {
  std::string dir = directory_of(target);
  std::string base = base_of(target);
  // With a limit of 255, the 13 characters of the suffix leave 242 bytes for the base.
  size_t room = static_cast<size_t>(name_limit(dir)) - (sizeof TEMP_SUFFIX - 1);
  if (base.size() > room) base.resize(room);
  return (dir == "/" ? std::string() : dir) + "/" + base + TEMP_SUFFIX;
}

std::string fresh_name(const std::string& pattern) {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local uint64_t counter = 0;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The counter's address differs between live threads and its value between calls; the process id
  // and the clock separate processes.
  uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               (static_cast<uint64_t>(now.tv_sec) << 20) ^ reinterpret_cast<uintptr_t>(&counter) ^
               (++counter * 0x9E3779B97F4A7C15ull);
  std::string name = pattern;
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of a generator modulo a power of two repeat quickly, so the high ones pick the
    // digit.
    name[i] = digits[(x >> 33) % 36];
  }
  return name;
}

bool link_unnamed(int fd, const std::string& name) { return link_unnamed_at(fd, AT_FDCWD, name); }

bool link_unnamed_at(int fd, int dir, const std::string& name) {
#if defined(ZANTO_UNNAMED_FILES)
  if (sys.linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  // errno stays EEXIST here, which makes under_fresh_name try another name.
  if (errno == EEXIST) return false;
  // Without the right to link by descriptor, through its name in /proc.
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  // The /proc entry is itself a symbolic link, so it must be followed to reach the file.
  return sys.linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
  (void)fd;
  (void)dir;
  (void)name;
  errno = ENOSYS;
  return false;
#endif
}

bool resolve_links(const std::string& path, std::string& target, struct stat& st, bool& exists) {
  target = path;
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    if (sys.lstat(target.c_str(), &st) != 0) {
      exists = false;
      // A missing name is a success, also at the end of a dangling link: `target` is then the name
      // to create.
      return errno == ENOENT;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return true;
    }
    if (!may_follow(target, st)) return false;
    // Some file systems report size 0 for a link. The extra byte exposes truncation: a 5-byte link
    // gets 6 bytes, and a result of 6 means it grew since the lstat.
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = sys.readlink(target.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return false;
    std::string link(buf.data(), static_cast<size_t>(n));
    // A relative link counts from its own directory: "/a/b" pointing to "c" becomes "/a/c".
    target = link[0] == '/' ? link : directory_of(target) + "/" + link;
  }
  return false;
}

bool take_old_place(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 0777;
  struct stat now;
  if (sys.fstat(fd, &now) != 0) return false;
  // Success updates `now`, so the group step below is skipped; on failure the group alone is still
  // tried.
  if (old.st_uid != now.st_uid && sys.fchown(fd, old.st_uid, old.st_gid) == 0) {
    now.st_uid = old.st_uid;
    now.st_gid = old.st_gid;
  }
  if (old.st_gid != now.st_gid && sys.fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    mode_t others = mode & 07;
    // Group bits survive only where others have them too: 0664 becomes 0644, and 0640 becomes
    // 0600.
    mode = (mode & 0700) | (mode & (others << 3)) | others;
  }
  return sys.fchmod(fd, mode) == 0;
}

void lock_temporary(int fd) { sys.flock(fd, LOCK_EX | LOCK_NB); }

void remove_dead_temporaries_in(int dir, const std::string& stem) {
  // closedir closes the descriptor it was given, so a duplicate keeps the caller's `dir` open.
  // Both share one read position, hence the rewind.
  int listed = sys.dup(dir);
  if (listed < 0) return;
  DIR* d = sys.fdopendir(listed);
  if (!d) {
    sys.close(listed);
    return;
  }
  ::rewinddir(d);
  while (dirent* e = sys.readdir(d)) {
    if (!temporary_name(e->d_name, stem)) continue;
    // Looked at before it is opened, so that no device or FIFO is ever opened.
    struct stat seen, held, named;
    if (sys.fstatat(dir, e->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != ::geteuid()) {
      continue;
    }
    // The name may have changed hands since the look above: a link is refused, and a FIFO does not
    // block the open.
    int fd = sys.openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) continue;
    // The order matters: the opened file must be the one examined, then the lock must be free, and
    // only under the lock is the name checked to still lead to that file.
    if (sys.fstat(fd, &held) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino &&
        sys.flock(fd, LOCK_EX | LOCK_NB) == 0 && sys.fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      sys.unlinkat(dir, e->d_name, 0);
    }
    sys.close(fd);
  }
  sys.closedir(d);
}

}  // namespace zanto

#endif
