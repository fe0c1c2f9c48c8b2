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

#include "platform/fresh_names.h"
#include "platform/signals.h"
#include "platform/syscalls.h"


namespace zanto {

namespace {

// Makes a file under a fresh name beside `target`, with permission `mode`
// (less the umask), locked as a live run's temporary; -1 on failure.
int make_named(const std::string& target, mode_t mode, std::string& made) {
  int fd = -1;
  under_fresh_name(target, made, [&](const std::string& name) {
    fd = open_retrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) lock_temporary(fd);
    return fd >= 0;
  });
  return fd;
}

// Removes the temporaries that killed runs left beside `target` (a SIGKILL
// cannot be caught; the next replacement of the same file cleans up after it).
void remove_dead_temporaries(const std::string& target) {
  std::string stem = base_of(temp_pattern(target));
  stem.resize(stem.size() - 6);
  int dir = open_retrying(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) return;
  remove_dead_temporaries_in(dir, stem);
  sys.close(dir);
}

void drop_named(std::string& made) {
  if (made.empty()) return;
  sys.unlink(made.c_str());
  doomed_drop(made);
  made.clear();
}

void sync_directory(const std::string& path) {
  int dir = open_retrying(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    sys.fsync(dir);
    sys.close(dir);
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
  return sys.rename(r.temp_path.c_str(), r.target.c_str()) == 0;
}

}  // namespace

int replace_begin(const std::string& path, Replacement& r) {
  r = Replacement();
  struct stat st;
  bool exists = false;
  std::string target;
  if (!resolve_links(path, target, st, exists)) return -1;
  if (exists && !S_ISREG(st.st_mode)) return -1;
  remove_dead_temporaries(target);
  std::string made;
  int fd = -1;
#if defined(ZANTO_UNNAMED_FILES)
  // Locked before it has any name: a name of a moment given to it later is
  // a live run's.
  fd = open_retrying(directory_of(target).c_str(), O_TMPFILE | O_RDWR, exists ? 0600 : 0666);
  if (fd >= 0) lock_temporary(fd);
#endif
  if (fd < 0) fd = make_named(target, exists ? 0600 : 0666, made);
  if (fd < 0) return -1;
  if (exists && !take_old_place(fd, st)) {
    sys.close(fd);
    drop_named(made);
    return -1;
  }
  r.file = file_adopt(fd);
  r.target = target;
  r.temp_path = made;
  r.target_existed = exists;
  return 0;
}

int replace_commit(Replacement& r) {
  int fd = static_cast<int>(file_os_handle(r.file));
  bool ok = file_flush(r.file) == 0;
  if (ok && sys.fsync(fd) != 0) ok = false;
  // The song takes its place and the run is settled in one step for the
  // signal handler: a signal from then on no longer ends the run.
  signals_hold();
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
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates exclusively, with permission 0600.
  int fd = sys.mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return File();
  path = name.data();
  return file_adopt(fd);
}

}  // namespace zanto

#endif
