// What replacing a file and staging a batch's outputs share on POSIX systems:
// opens that outlast a signal, the parts of a path, fresh temporary names
// beside a target, and the naming of an unnamed file.
#pragma once

#if !defined(_WIN32)

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/signals.h"

// Unnamed files in a directory, given a name by linkat once complete; a
// build made with ZANTO_NO_UNNAMED_FILES goes the way of systems without them.
#if defined(O_TMPFILE) && !defined(ZANTO_NO_UNNAMED_FILES)
#define ZANTO_UNNAMED_FILES 1
#endif

namespace zanto {

// open(2) with O_CLOEXEC, again while a signal interrupts it.
int open_retrying(const char* path, int flags, mode_t mode = 0);

// The directory part of `path` ("." when it has none) and its last part.
std::string directory_of(const std::string& path);
std::string base_of(const std::string& path);

// "TARGET.zanto-XXXXXX" beside `target`, its own name cut short where the
// directory's name limit needs it: the pattern of this program's temporaries.
std::string temp_pattern(const std::string& target);
// `pattern` with its last six characters replaced by letters and digits that
// differ from call to call, from thread to thread and from process to process.
std::string fresh_name(const std::string& pattern);

// Calls `make` with fresh names beside `target` while the name it was given
// is taken (EEXIST); a name it brings into being goes on the list of files an
// ending signal removes in the same moment. True with `made` set.
template <class Make>
bool under_fresh_name(const std::string& target, std::string& made, Make make) {
  const std::string pattern = temp_pattern(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = fresh_name(pattern);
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

// Gives the unnamed file at `fd` the name `name`, never replacing what is
// there (EEXIST); false when that fails or the system has no unnamed files.
bool link_unnamed(int fd, const std::string& name);
// The same for `name` in the directory open as `dir`.
bool link_unnamed_at(int fd, int dir, const std::string& name);

// Follows symbolic links from `path` to a name that is not one, a link
// being followed only as the kernel's protected_symlinks rule has it: in a
// directory that has the sticky bit and that others may write, only a link
// of this user or of the directory's owner (anyone else's may be a trap).
// Sets `st` and `exists`; false for a loop, an unreadable link, a link that
// must not be followed or a failed lstat.
bool resolve_links(const std::string& path, std::string& target, struct stat& st, bool& exists);

// A new file `fd` about to take the place of the regular file `old`: it gets
// its owner where this process may give it, its group where this user may
// set it, and its permission bits without the set-id ones (rewritten content
// carries none). Where the group cannot be kept, what the old file granted
// its group alone is granted to no one. False when the bits cannot be set.
bool take_old_place(int fd, const struct stat& old);

// Locks a temporary just made as a live run's: its lock is held until it is
// closed, and only a temporary whose lock is free is a dead run's.
void lock_temporary(int fd);

// Removes the temporaries that killed runs left in the directory open as
// `dir`: regular files of this user named `stem` and six letters or digits
// (an empty stem: any name ending in ".zanto-" and six of them) whose lock
// nobody holds. Nothing is followed, and another user's file is never touched.
void remove_dead_temporaries_in(int dir, const std::string& stem);

}  // namespace zanto

#endif
