// Outputs of a batch on POSIX systems: folders opened with openat and
// O_NOFOLLOW, made with mkdirat; O_TMPFILE and linkat where Linux has them,
// else a fresh name made exclusively and locked; syncfs, renameat, fsync of
// the folders.
#if !defined(_WIN32)

#include "platform/staged.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/fresh_names.h"
#include "platform/signals.h"
#include "platform/syscalls.h"

namespace zanto {

namespace {

bool out_of_handles(int err) { return err == EMFILE || err == ENFILE; }

OsFileId id_of(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// A folder below the output folder is written in only when it is this
// user's and nobody else may write there: others could replace or take away
// the outputs in it. Its group may write when the group is this user's own.
bool safe_folder(const struct stat& st) {
  if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH)) return false;
  return !(st.st_mode & S_IWGRP) || st.st_gid == ::getegid();
}

void drop_named(const StagedFile& s, std::string& made) {
  if (made.empty()) return;
  sys.unlinkat(static_cast<int>(s.folder.fd), base_of(made).c_str(), 0);
  doomed_drop(made);
  made.clear();
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

FolderStatus staged_open_root(const std::string& path, StagedFolder& root) {
  root = StagedFolder();
  if (dir_make_all(path) != 0) return FolderStatus::failed;
  std::string target;
  struct stat st;
  bool exists = false;
  if (!resolve_links(path, target, st, exists)) return exists ? FolderStatus::failed : FolderStatus::not_safe;
  if (!exists || !S_ISDIR(st.st_mode)) return FolderStatus::failed;
  const int fd = open_retrying(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return out_of_handles(errno) ? FolderStatus::too_many_files : FolderStatus::failed;
  struct stat opened;
  if (sys.fstat(fd, &opened) != 0 || !(id_of(opened) == id_of(st))) {
    sys.close(fd);
    return FolderStatus::failed;
  }
  root.fd = fd;
  root.path = path;
  root.id = id_of(opened);
  return FolderStatus::ok;
}

FolderStatus staged_open_below(const StagedFolder& root, const std::string& below, StagedFolder& folder) {
  folder = StagedFolder();
  int at = static_cast<int>(root.fd);
  std::string path = root.path;
  OsFileId id = root.id;
  FolderStatus status = FolderStatus::ok;
  for (std::string::size_type start = 0; start < below.size() && status == FolderStatus::ok;) {
    std::string::size_type end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    const std::string part = below.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    path = joined(path, part);
    int fd = -1;
    if (part == "..") {
      status = FolderStatus::failed;
    } else if (sys.mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) {
      status = out_of_handles(errno) ? FolderStatus::too_many_files : FolderStatus::failed;
    } else if ((fd = sys.openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0)) < 0) {
      // A link, or a file, where the folder should be.
      status = out_of_handles(errno) ? FolderStatus::too_many_files
               : errno == ELOOP || errno == ENOTDIR ? FolderStatus::not_safe
                                                    : FolderStatus::failed;
    } else {
      struct stat st;
      if (sys.fstat(fd, &st) != 0) {
        status = FolderStatus::failed;
      } else if (!safe_folder(st)) {
        status = FolderStatus::not_safe;
      }
      id = id_of(st);
    }
    if (at != static_cast<int>(root.fd)) sys.close(at);
    at = fd;
    if (status != FolderStatus::ok && fd >= 0) {
      sys.close(fd);
      at = -1;
    }
  }
  if (status != FolderStatus::ok) return status;
  if (at == static_cast<int>(root.fd)) return staged_copy_folder(root, folder);
  folder.fd = at;
  folder.path = path;
  folder.id = id;
  return FolderStatus::ok;
}

FolderStatus staged_copy_folder(const StagedFolder& folder, StagedFolder& copy) {
  copy = StagedFolder();
  const int fd = sys.dup(static_cast<int>(folder.fd));
  if (fd < 0) return out_of_handles(errno) ? FolderStatus::too_many_files : FolderStatus::failed;
  copy = folder;
  copy.fd = fd;
  return FolderStatus::ok;
}

void staged_close_folder(StagedFolder& folder) {
  if (folder.fd != NO_OS_HANDLE) sys.close(static_cast<int>(folder.fd));
  folder = StagedFolder();
}

void staged_remove_dead(const StagedFolder& folder) {
  remove_dead_temporaries_in(static_cast<int>(folder.fd), std::string());
}

long staged_handles_free() {
  struct rlimit limit;
  if (sys.getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return LONG_MAX / 2;
  const long most = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, LONG_MAX / 2));
  // Those open now: listed in /proc where it is mounted, else the three of the console.
  long open = 3;
  if (DIR* d = sys.opendir("/proc/self/fd")) {
    open = -1;  // the listing's own
    while (dirent* e = sys.readdir(d)) {
      if (e->d_name[0] != '.') ++open;
    }
    sys.closedir(d);
  }
  return std::max(0L, most - open);
}

StageStatus staged_begin(StagedFolder&& folder, const std::string& name, bool replace, StagedFile& s) {
  s = StagedFile();
  s.folder = folder;
  folder = StagedFolder();
  s.name = name;
  s.target = joined(s.folder.path, name);
  s.replace = replace;
  const int dir = static_cast<int>(s.folder.fd);
  auto fail = [&](StageStatus status) {
    staged_abort(s);
    return status;
  };
  // With `replace`, what is at the name now: a regular file (whose place the
  // output takes), or nothing.
  struct stat old;
  bool exists = false;
  if (replace) {
    if (sys.fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(old.st_mode)) return fail(StageStatus::not_regular);
      exists = true;
    } else if (errno != ENOENT) {
      return fail(StageStatus::failed);
    }
  }
  const mode_t mode = exists ? 0600 : 0666;
  int fd = -1;
#if defined(ZANTO_UNNAMED_FILES)
  fd = sys.openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0 && out_of_handles(errno)) return fail(StageStatus::too_many_files);
  // Locked before it has any name: a name of a moment given to it later is a live run's.
  if (fd >= 0) lock_temporary(fd);
#endif
  if (fd < 0) {
    std::string made;
    int err = 0;
    under_fresh_name(s.target, made, [&](const std::string& temp) {
      fd = sys.openat(dir, base_of(temp).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      err = errno;
      if (fd >= 0) lock_temporary(fd);
      return fd >= 0;
    });
    s.temp_path = made;
    if (fd < 0) return fail(out_of_handles(err) ? StageStatus::too_many_files : StageStatus::failed);
  }
  s.file = file_adopt(fd);
  struct stat st;
  if (sys.fstat(fd, &st) != 0 || (exists && !take_old_place(fd, old))) return fail(StageStatus::failed);
  s.device = static_cast<uint64_t>(st.st_dev);
  return StageStatus::ok;
}

void staged_sync(std::vector<StagedFile>& files, std::vector<bool>& ok) {
  ok.assign(files.size(), true);
  std::vector<uint64_t> synced;
  for (size_t i = 0; i < files.size(); ++i) {
    StagedFile& s = files[i];
    if (file_flush(s.file) != 0) {
      ok[i] = false;
      continue;
    }
#if defined(__linux__)
    // One sync of the whole file system stands for every file on it.
    if (std::find(synced.begin(), synced.end(), s.device) != synced.end()) continue;
    if (sys.syncfs(static_cast<int>(file_os_handle(s.file))) == 0) {
      synced.push_back(s.device);
      continue;
    }
#endif
    if (sys.fsync(static_cast<int>(file_os_handle(s.file))) != 0) ok[i] = false;
  }
}

NameStatus staged_name(StagedFile& s) {
  const int fd = static_cast<int>(file_os_handle(s.file));
  const int dir = static_cast<int>(s.folder.fd);
  NameStatus status = NameStatus::failed;
  if (!s.replace) {
    // A link never takes the place of anything: a name that is there stays.
    if (s.temp_path.empty()) {
      if (link_unnamed_at(fd, dir, s.name)) status = NameStatus::named;
      else if (errno == EEXIST) status = NameStatus::exists;
    } else if (sys.linkat(dir, base_of(s.temp_path).c_str(), dir, s.name.c_str(), 0) == 0) {
      status = NameStatus::named;
    } else if (errno == EEXIST) {
      status = NameStatus::exists;
    }
  } else {
    // Through a name of a moment, since a link cannot replace a file.
    auto link = [&](const std::string& name) { return link_unnamed_at(fd, dir, base_of(name)); };
    bool linked = !s.temp_path.empty() || under_fresh_name(s.target, s.temp_path, link);
    if (linked && sys.renameat(dir, base_of(s.temp_path).c_str(), dir, s.name.c_str()) == 0) {
      doomed_drop(s.temp_path);
      s.temp_path.clear();
      status = NameStatus::named;
    }
  }
  file_close(s.file);
  drop_named(s, s.temp_path);
  return status;
}

void staged_sync_folders(std::vector<StagedFolder>& folders) {
  std::vector<OsFileId> done;
  for (StagedFolder& f : folders) {
    if (std::find(done.begin(), done.end(), f.id) == done.end()) {
      done.push_back(f.id);
      sys.fsync(static_cast<int>(f.fd));
    }
    staged_close_folder(f);
  }
  folders.clear();
}

void staged_abort(StagedFile& s) {
  if (s.file.is_open()) file_close(s.file);
  drop_named(s, s.temp_path);
  staged_close_folder(s.folder);
  s = StagedFile();
}

}  // namespace zanto

#endif
