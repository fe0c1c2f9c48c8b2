// Replacing a file whole: the new content is written under a fresh name in
// the same directory and renamed over the old file once it is complete, so
// the old file stays as it was until that moment.
#pragma once

#include <string>

#include "platform/files.h"

namespace zanto {

// Opens `path` write-only without truncating it, creating it with read and
// write permission when it does not exist; `created` is set when this call
// made the file. Not open on failure.
File file_open_keep(const std::string& path, bool& created);

// `path` as an absolute name with every symbolic link resolved; empty when
// the file cannot be resolved.
std::string file_real_path(const std::string& path);

// Creates a new empty file, read and write, under an unused name beside
// `target` (same directory; the name starts with `target`'s own), with the
// permission bits of the file open in `mode_of`. Sets `temp_path`. Not open
// on failure, and then nothing is left behind.
File file_create_beside(const std::string& target, File& mode_of, std::string& temp_path);

// Creates a new empty file, read and write for this user alone, under an
// unused name that starts with `prefix`; an existing name is never opened or
// followed. Sets `path`. Not open on failure.
File file_create_private(const std::string& prefix, std::string& path);

// Puts the data of `from` on the disk and renames it over `to`, which is
// replaced in one step; 0 or -1 (then `from` is still there).
int file_replace(const std::string& from, const std::string& to);

// True when `path` names an existing file of 0 bytes.
bool file_is_empty(const std::string& path);

}  // namespace zanto
