// What replacing a file and staging a batch's outputs share on POSIX systems:
// opens that outlast a signal, the parts of a path, fresh temporary names
// beside a target, and the naming of an unnamed file.
#pragma once

#if !defined(_WIN32)

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/types.h>

#include "platform/signals.h"

// Unnamed files in a directory, given a name by linkat once complete. The
// in-memory file system of WebAssembly builds has neither; a build made with
// ZANTO_NO_UNNAMED_FILES goes the way of systems without them.
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__) && !defined(ZANTO_NO_UNNAMED_FILES)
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

}  // namespace zanto

#endif
