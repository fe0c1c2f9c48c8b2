// Outputs of a batch on POSIX systems: O_TMPFILE and linkat where Linux has
// them, else a fresh name made exclusively; syncfs, rename, fsync of directories.
#if !defined(_WIN32)

#include "platform/staged.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/fault.h"
#include "platform/fresh_names.h"
#include "platform/signals.h"

namespace zanto {

namespace {

// Deletes the file before taking its name off the signal list: the other way round, a signal in
// between would leave the file behind. The cleared string makes a second call do nothing.
void drop_named(std::string& made) {
  if (made.empty()) return;
  ::unlink(made.c_str());
  doomed_drop(made);
  made.clear();
}

}  // namespace

StageStatus staged_begin(const std::string& target, bool replace, StagedFile& s) {
  s = StagedFile();
  if (fault_watches(target) && fault_hit(FaultCall::create, target)) return StageStatus::failed;
  const std::string dir = directory_of(target);
  int fd = -1;
  std::string made;
#if defined(ZANTO_UNNAMED_FILES)
  fd = open_retrying(dir.c_str(), O_TMPFILE | O_RDWR, 0666);
  // A missing directory ends the attempt here; after any other error, such as a file system
  // without O_TMPFILE, the named way below is tried.
  if (fd < 0 && errno == ENOENT) return StageStatus::no_directory;
#endif
  if (fd < 0) {
    under_fresh_name(target, made, [&](const std::string& name) {
      fd = open_retrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
      return fd >= 0;
    });
    if (fd < 0) return errno == ENOENT ? StageStatus::no_directory : StageStatus::failed;
  }
  struct stat st;
  // Asked for st_dev, which staged_sync compares. On failure both the descriptor and the name, if
  // one was made, are given up.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    drop_named(made);
    return StageStatus::failed;
  }
  if (replace) {
    // The new song takes the old file's permission bits.
    struct stat old;
    // lstat does not follow a symbolic link, so a link at the target lends no bits. The mask drops
    // the file type: 0100640 becomes 0640, set whatever the umask.
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  }
  s.file = file_adopt(fd, target);
  s.target = target;
  s.temp_path = made;
  s.replace = replace;
  s.device = static_cast<uint64_t>(st.st_dev);
  return StageStatus::ok;
}

void staged_sync(std::vector<StagedFile>& files, std::vector<bool>& ok) {
  ok.assign(files.size(), true);
  std::vector<uint64_t> synced;
  for (size_t i = 0; i < files.size(); ++i) {
    StagedFile& s = files[i];
    // A failed file is marked at its own index and the loop goes on, so one bad output does not
    // stop the others.
    if (file_flush(s.file) != 0 || (fault_watches(s.target) && fault_hit(FaultCall::sync, s.target))) {
      ok[i] = false;
      continue;
    }
#if defined(__linux__)
    // One sync of the whole file system stands for every file on it.
    if (std::find(synced.begin(), synced.end(), s.device) != synced.end()) continue;
    if (::syncfs(static_cast<int>(file_os_handle(s.file))) == 0) {
      synced.push_back(s.device);
      continue;
    }
#endif
    // Reached where syncfs is absent or failed; a device whose syncfs failed is not noted.
    if (::fsync(static_cast<int>(file_os_handle(s.file))) != 0) ok[i] = false;
  }
}

NameStatus staged_name(StagedFile& s) {
  const int fd = static_cast<int>(file_os_handle(s.file));
  NameStatus status = NameStatus::failed;
  if (fault_watches(s.target) && fault_hit(FaultCall::rename, s.target)) {
    // failed
  } else if (!s.replace) {
    // A link never takes the place of anything: a name that is there stays.
    if (s.temp_path.empty()) {
      if (link_unnamed(fd, s.target)) status = NameStatus::named;
      else if (errno == EEXIST) status = NameStatus::exists;
    } else if (::link(s.temp_path.c_str(), s.target.c_str()) == 0) {
      status = NameStatus::named;
    } else if (errno == EEXIST) {
      status = NameStatus::exists;
    }
  } else {
    // Through a name of a moment, since a link cannot replace a file.
    auto link = [&](const std::string& name) { return link_unnamed(fd, name); };
    bool linked = !s.temp_path.empty() || under_fresh_name(s.target, s.temp_path, link);
    if (linked && ::rename(s.temp_path.c_str(), s.target.c_str()) == 0) {
      doomed_drop(s.temp_path);
      // The rename has used up the temporary name; left in place, it would be unlinked again
      // below.
      s.temp_path.clear();
      status = NameStatus::named;
    }
  }
  // Closed only after the linking, since an unnamed file is gone once its last descriptor closes.
  file_close(s.file);
  // After a plain link the file has two names; this removes the temporary one and leaves the
  // target.
  drop_named(s.temp_path);
  s = StagedFile();
  return status;
}

void staged_sync_directories(const std::vector<std::string>& targets) {
  std::vector<std::string> done;
  for (const std::string& target : targets) {
    const std::string dir = directory_of(target);
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    // Noted before the attempt, so a directory that fails is not tried again. Targets a/x, a/y and
    // b/z lead to two directories.
    done.push_back(dir);
    if (fault_watches(dir) && fault_hit(FaultCall::dirsync, dir)) continue;
    int d = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
}

// Also works on an output never begun or already named, whose handle is closed and whose temp_path
// is empty.
void staged_abort(StagedFile& s) {
  if (s.file.is_open()) file_close(s.file);
  drop_named(s.temp_path);
  s = StagedFile();
}

}  // namespace zanto

#endif
