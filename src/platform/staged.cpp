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
#include "platform/signals.h"

// ZANTO_NO_UNNAMED_FILES goes the way of systems without them.
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__) && !defined(ZANTO_NO_UNNAMED_FILES)
#define ZANTO_UNNAMED_FILES 1
#endif

namespace zanto {

namespace {

std::string directory_of(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// "TARGET.zanto-" and six letters or digits that differ from call to call,
// from thread to thread and from process to process.
std::string fresh_name(const std::string& target) {
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local uint64_t counter = 0;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
               reinterpret_cast<uintptr_t>(&counter) ^ (++counter * 0x9E3779B97F4A7C15ull);
  std::string name = target + ".zanto-";
  for (int i = 0; i < 6; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    name += digits[(x >> 33) % 36];
  }
  return name;
}

// Calls `make` with fresh names beside `target` while the one it was given is
// taken; the name it brings into being goes on the signal list at once.
template <class Make>
bool under_fresh_name(const std::string& target, std::string& made, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = fresh_name(target);
    signals_hold();
    bool ok = make(name);
    int err = errno;
    if (ok) {
      made = name;
      doomed_add(made);
    }
    signals_resume();
    if (ok) return true;
    if (err != EEXIST) return false;
  }
  return false;
}

void drop_named(std::string& made) {
  if (made.empty()) return;
  ::unlink(made.c_str());
  doomed_drop(made);
  made.clear();
}

bool link_unnamed(int fd, const std::string& name) {
#if defined(ZANTO_UNNAMED_FILES)
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
  (void)fd;
  (void)name;
  errno = ENOSYS;
  return false;
#endif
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
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    drop_named(made);
    return StageStatus::failed;
  }
  if (replace) {
    // The new song takes the old file's permission bits.
    struct stat old;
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
      s.temp_path.clear();
      status = NameStatus::named;
    }
  }
  file_close(s.file);
  drop_named(s.temp_path);
  s = StagedFile();
  return status;
}

void staged_sync_directories(const std::vector<std::string>& targets) {
  std::vector<std::string> done;
  for (const std::string& target : targets) {
    const std::string dir = directory_of(target);
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    done.push_back(dir);
    if (fault_watches(dir) && fault_hit(FaultCall::dirsync, dir)) continue;
    int d = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
}

void staged_abort(StagedFile& s) {
  if (s.file.is_open()) file_close(s.file);
  drop_named(s.temp_path);
  s = StagedFile();
}

}  // namespace zanto

#endif
