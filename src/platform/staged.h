// Outputs written in a batch. Each is written beside its name, unnamed where
// the system can make such a file (Linux: O_TMPFILE), else under a fresh name
// on the list an ending signal removes. The data of many of them is put on the
// disk at once, then each takes its name in one step and each directory's
// entries go on the disk: a crash leaves an output complete or absent, never
// partial or empty, at the cost of one sync per batch instead of one per file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace zanto {

struct StagedFile {
  File file;              // open for writing, standing at its start
  std::string target;     // the name it takes
  std::string temp_path;  // its name until then; empty while unnamed
  bool replace = false;   // may take the place of a file at `target`
  uint64_t device = 0;    // the file system it lies on
};

enum class StageStatus { ok, no_directory, failed };

// Starts an output for `target`, in the directory `target` lies in. With
// `replace`, the output will take the place of a regular file already there
// and gets its permission bits; else it will never take the place of
// anything. `no_directory` when the directory does not exist.
StageStatus staged_begin(const std::string& target, bool replace, StagedFile& s);

// Writes out what each handle holds and puts the data of all of them on the
// disk: one sync of each file system where the system has that call, else
// one per file. `ok[i]` is cleared for a file whose data did not get there.
void staged_sync(std::vector<StagedFile>& files, std::vector<bool>& ok);

enum class NameStatus { named, exists, failed };

// Gives a synced file its name; `exists` (nothing changed) when the file was
// not to replace anything and a name is already there. The file is closed
// and its temporary gone whatever happens.
NameStatus staged_name(StagedFile& s);

// Puts the entries of the directories the named files lie in on the disk,
// once each; failures change nothing for the files and are passed over.
void staged_sync_directories(const std::vector<std::string>& targets);

// Drops an output that is not wanted: closes it, removes its temporary.
void staged_abort(StagedFile& s);

}  // namespace zanto
