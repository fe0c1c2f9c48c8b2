// Replacing a file whole. The new content goes into a fresh file in the same
// directory, unnamed where the system can make one (Linux: O_TMPFILE), else
// under a fresh name; once complete it takes the old file's place in one step.
// Until then the old file stays as it was, and a new file does not exist.
#pragma once

#include <string>

#include "platform/files.h"

namespace zanto {

// A replacement being written.
struct Replacement {
  File file;               // open for reading and writing, standing at its start
  std::string target;      // the file it replaces: the name, with symbolic links followed
  std::string temp_path;   // its name until the replacement; empty while unnamed
  bool target_existed = false;
};

// Starts the replacement of the file that `path` leads to: `path` itself, or
// what its symbolic links lead to, existing or not. An existing file must be
// a regular one (a FIFO, a device, a socket or a directory is refused, and
// nothing is opened). The new file has the old one's permission bits (and its
// owner, where this process may give it), or those of a new file. 0, or -1
// with nothing made.
int replace_begin(const std::string& path, Replacement& r);
// Puts the data on the disk and puts the file in the target's place; 0, or
// -1 with the target as it was. The file is closed and its temporary gone
// either way.
int replace_commit(Replacement& r);
// Drops a replacement that is not wanted: closes the file, removes its temporary.
void replace_abort(Replacement& r);

}  // namespace zanto
