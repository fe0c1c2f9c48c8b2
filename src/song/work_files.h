// Work files: where they lie (the TMP prefix, joined without a separator),
// their names, and how this run makes, reopens and removes them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/files.h"

namespace zanto {

inline constexpr char HEADER_WORK_FILE[] = "rcphdr.$$$";

// prefix + "rcphdr.$$$".
std::string header_work_path(const std::string& prefix);
// prefix + "track%02d.<stage>$$", stage 1 to 4.
std::string track_work_path(const std::string& prefix, int track, int stage);

// The work files of one run: which of them it made, and whether it holds the
// lock of their directory (it does unless told otherwise). Only with the lock
// is a regular file of this user at a work-file name taken for one left by a
// killed run and removed; without it the file may be another run's, and the
// creation fails instead.
struct WorkFiles {
  std::map<std::string, FileId> made;
  bool locked = true;
};

// The work files of this run. Each is made exclusively, readable and
// writable by this user alone and never through a symbolic link; a name
// that holds a link, a FIFO, a device or a file of another user fails the
// creation and is left alone. Each is remembered by identity, and a later
// pass opens a work file only while its name still holds the file this run
// made. Every one of them is on the list of files that an ending signal removes.
File create_work_file(WorkFiles& files, const std::string& path, OpenMode mode);
File open_work_file(WorkFiles& files, const std::string& path, OpenMode mode);
// Removes a work file of this run; 0 or -1.
int remove_work_file(WorkFiles& files, const std::string& path);
// After a failure: removes what lies at a work-file name if it is this run's
// file or (while the lock is held) a regular file of this user; never fails.
void discard_work_file(WorkFiles& files, const std::string& path);
// Takes the regular file of this user now at `path` as one this run made, as
// if created here; false when there is none. For work files laid out by hand.
bool claim_work_file(WorkFiles& files, const std::string& path);

}  // namespace zanto
