// Replacing a file on POSIX systems: lstat and readlink to find the target,
// O_TMPFILE and linkat where Linux has them, else a fresh name made exclusively; fsync and rename.
#if !defined(_WIN32)

#include "platform/replace.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/fault.h"
#include "platform/fresh_names.h"
#include "platform/signals.h"


namespace zanto {

namespace {

constexpr int MAX_LINKS = 40;

// Whether a link whose status is `link`, at `path`, may be followed: as the
// kernel's protected_symlinks rule has it, a link in a directory that has the
// sticky bit and that others may write is followed only when it belongs to
// this user or to the directory's owner; anyone else's may be a trap.
bool may_follow(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir;
  if (::stat(directory_of(path).c_str(), &dir) != 0) return false;
  bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & (S_IWGRP | S_IWOTH));
  return !shared || link.st_uid == dir.st_uid;
}

// Follows symbolic links from `path` to a name that is not one. Sets `st`
// and `exists`; false for a loop, an unreadable link, a link that must not
// be followed or a failed lstat.
bool resolve(const std::string& path, std::string& target, struct stat& st, bool& exists) {
  target = path;
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    if (::lstat(target.c_str(), &st) != 0) {
      exists = false;
      return errno == ENOENT;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return true;
    }
    if (!may_follow(target, st)) return false;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return false;
    std::string link(buf.data(), static_cast<size_t>(n));
    target = link[0] == '/' ? link : directory_of(target) + "/" + link;
  }
  return false;
}

// Makes a file under a fresh name beside `target`, with permission `mode`
// (less the umask), locked as a live run's temporary; -1 on failure.
int make_named(const std::string& target, mode_t mode, std::string& made) {
  int fd = -1;
  under_fresh_name(target, made, [&](const std::string& name) {
    fd = open_retrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    return fd >= 0;
  });
  return fd;
}

// Whether `name` is one this program gives a temporary beside a file whose
// fresh names start with `stem`: the stem and six letters or digits.
bool temporary_name(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
  for (size_t i = stem.size(); i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes the temporaries that killed runs left beside `target`: regular
// files of this user under such names whose lock nobody holds (a run holds
// its temporary's lock from its making to its rename). A SIGKILL cannot be
// caught; the next replacement of the same file cleans up after it. Nothing
// is followed, and another user's file is never touched.
void remove_dead_temporaries(const std::string& target) {
  std::string stem = base_of(temp_pattern(target));
  stem.resize(stem.size() - 6);
  DIR* d = ::opendir(directory_of(target).c_str());
  if (!d) return;
  int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    if (!temporary_name(e->d_name, stem)) continue;
    // Looked at before it is opened, so that no device or FIFO is ever opened.
    struct stat seen, held, named;
    if (::fstatat(dfd, e->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        seen.st_uid != ::geteuid()) {
      continue;
    }
    int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::fstat(fd, &held) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dfd, e->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(d);
}

void drop_named(std::string& made) {
  if (made.empty()) return;
  ::unlink(made.c_str());
  doomed_drop(made);
  made.clear();
}

// The replacement takes the old file's place: its owner where this process
// may give it, its group where this user may set it, and its permission bits
// without the set-id ones (rewritten content carries none). Where the group
// cannot be kept, what the old file granted its group alone is granted to
// no one. A new file has the permission of a new file from its creation.
bool take_place(int fd, const struct stat& old, bool existed) {
  if (!existed) return true;
  mode_t mode = old.st_mode & 0777;
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if (old.st_uid != now.st_uid && ::fchown(fd, old.st_uid, old.st_gid) == 0) {
    now.st_uid = old.st_uid;
    now.st_gid = old.st_gid;
  }
  if (old.st_gid != now.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    mode_t others = mode & 07;
    mode = (mode & 0700) | (mode & (others << 3)) | others;
  }
  return ::fchmod(fd, mode) == 0;
}

void sync_directory(const std::string& path) {
  if (fault_watches(path) && fault_hit(FaultCall::dirsync, path)) return;
  int dir = open_retrying(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Puts the complete file in the target's place: linked there when it is
// unnamed and the target new, else renamed over it from its name of a moment.
bool put_in_place(Replacement& r, int fd) {
  if (r.temp_path.empty()) {
    // A new output appears at once under its name, complete; an existing
    // one is replaced through a name of a moment, since a link cannot
    // take the place of a file.
    if (!r.target_existed && link_unnamed(fd, r.target)) return true;
    if (!under_fresh_name(r.target, r.temp_path, [&](const std::string& name) { return link_unnamed(fd, name); })) {
      return false;
    }
  }
  return ::rename(r.temp_path.c_str(), r.target.c_str()) == 0;
}

}  // namespace

int replace_begin(const std::string& path, Replacement& r) {
  r = Replacement();
  if (fault_watches(path) && fault_hit(FaultCall::stat, path)) return -1;
  struct stat st;
  bool exists = false;
  std::string target;
  if (!resolve(path, target, st, exists)) return -1;
  if (exists && !S_ISREG(st.st_mode)) return -1;
  if (fault_watches(target) && fault_hit(FaultCall::create, target)) return -1;
  remove_dead_temporaries(target);
  std::string made;
  int fd = -1;
#if defined(ZANTO_UNNAMED_FILES)
  // Locked before it has any name: a name of a moment given to it later is
  // a live run's.
  fd = open_retrying(directory_of(target).c_str(), O_TMPFILE | O_RDWR, exists ? 0600 : 0666);
  if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
#endif
  if (fd < 0) fd = make_named(target, exists ? 0600 : 0666, made);
  if (fd < 0) return -1;
  if (!take_place(fd, st, exists)) {
    ::close(fd);
    drop_named(made);
    return -1;
  }
  r.file = file_adopt(fd, target);
  r.target = target;
  r.temp_path = made;
  r.target_existed = exists;
  return 0;
}

int replace_commit(Replacement& r) {
  int fd = static_cast<int>(file_os_handle(r.file));
  bool ok = file_flush(r.file) == 0;
  if (ok && fault_watches(r.target) && fault_hit(FaultCall::sync, r.target)) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  // The song takes its place and the run is settled in one step for the
  // signal handler: a signal from then on no longer ends the run.
  signals_hold();
  if (ok && fault_watches(r.target) && fault_hit(FaultCall::rename, r.target)) ok = false;
  if (ok) ok = put_in_place(r, fd);
  if (ok) {
    doomed_drop(r.temp_path);
    r.temp_path.clear();
    signals_settle();
  }
  signals_resume();
  file_close(r.file);
  drop_named(r.temp_path);
  if (!ok) return -1;
  // The new directory entry on the disk as well; the replacement has
  // happened, so a failure here changes nothing for the caller.
  sync_directory(r.target);
  r = Replacement();
  return 0;
}

void replace_abort(Replacement& r) {
  if (r.file.is_open()) file_close(r.file);
  drop_named(r.temp_path);
  r = Replacement();
}

File file_create_private(const std::string& prefix, std::string& path) {
  path.clear();
  std::string pattern = prefix + "XXXXXX";
  if (fault_watches(pattern) && fault_hit(FaultCall::create, pattern)) return File();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates exclusively, with permission 0600.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return File();
  path = name.data();
  return file_adopt(fd, path);
}

}  // namespace zanto

#endif
