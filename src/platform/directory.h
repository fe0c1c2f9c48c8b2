// Directories: the names a directory holds, and an exclusive lock on a
// directory that runs sharing it take in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os_file.h"

namespace zanto {

// Names of the entries of `dir` that are not directories (a symbolic link
// counts by what it points to), sorted in byte order; `dir` empty means the
// current directory. Empty when the directory cannot be read.
std::vector<std::string> dir_list_files(const std::string& dir);

// What a name holds. A symbolic link is `link` when links are not followed.
enum class EntryKind { none, file, directory, link, other };

struct DirEntry {
  std::string name;
  EntryKind kind;  // links not followed
};

// The entries of `dir` (empty: the current directory) but "." and "..", in
// the order the system gives them, into `entries`; 0, or -1 when it cannot
// be read (DIR_TOO_MANY_FILES when it could not be opened for want of a
// descriptor).
inline constexpr int DIR_TOO_MANY_FILES = -2;
int dir_entries(const std::string& dir, std::vector<DirEntry>& entries);

// What `path` holds, following links or not, and which file it is (its id
// is set for anything that exists). `none` when nothing is there or it cannot
// be looked at.
EntryKind path_kind(const std::string& path, bool follow_links, OsFileId* id = nullptr);

// Makes the directory `path` and each missing one above it, as a shell's
// mkdir -p does; 0 when `path` is a directory at the end, else -1.
int dir_make_all(const std::string& path);

// A lock of a work directory: a descriptor (a handle value on Windows) and,
// on POSIX systems, the lock file it holds; -1 when none is held. `failed`
// is set when the work directory is there but no lock could be had: the run
// must not go on without it.
struct DirLock {
  std::intptr_t fd = -1;
  std::string path;
  bool failed = false;
};

// Waits, silently, until this process holds the lock of the work directory
// `dir` (empty: the current directory), which runs of this user that share it
// take in turn. The lock lives in a directory private to this user (POSIX:
// $XDG_RUNTIME_DIR, else /tmp/zanto-<uid>, else $HOME/.zanto, else
// /run/user/<uid>, else .zanto in the home of the user's account, else the
// work directory itself when it is private), as a file named by the work
// directory's device and inode, so no other user can hold it, remove it or
// put anything in its way; `dir` itself needs no read permission. Where none
// of those is private, or the lock file cannot be made or locked, the answer
// is `failed`. A work directory that is not there holds nothing to share:
// the answer holds no lock and has not failed (the passes then fail on their
// first work file). A held lock's file is on the list that an ending signal
// removes, and so is, while this waits, a lock file nobody holds.
DirLock dir_lock(const std::string& dir);
// Releases the lock and removes its file, if one is held; safe to call twice.
void dir_unlock(DirLock& lock);

}  // namespace zanto
