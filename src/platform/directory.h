// Directories: the names a directory holds, and an exclusive lock on a
// directory that runs sharing it take in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zanto {

// Names of the entries of `dir` that are not directories (a symbolic link
// counts by what it points to), sorted in byte order; `dir` empty means the
// current directory. Empty when the directory cannot be read.
std::vector<std::string> dir_list_files(const std::string& dir);

// A held directory lock: a descriptor (a handle value on Windows); -1 when
// none is held.
struct DirLock {
  std::intptr_t fd = -1;
};

// Waits, silently, until this process holds the exclusive advisory lock of
// `dir` (empty: the current directory). Where the lock cannot be taken (no such
// directory, or a system without such locks) it answers a lock that holds
// nothing, and the caller goes on without it. Creates no file.
DirLock dir_lock(const std::string& dir);
// Releases the lock, if one is held; safe to call twice.
void dir_unlock(DirLock& lock);

}  // namespace zanto
