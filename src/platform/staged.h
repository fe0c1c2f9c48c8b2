// Outputs written in a batch. Each is written in its folder, unnamed where
// the system can make such a file (Linux: O_TMPFILE), else under a fresh name
// on the list an ending signal removes, locked as a live run's. The data of
// many of them is put on the disk at once, then each takes its name in one
// step and each folder's entries go on the disk: a crash leaves an output
// complete or absent, never partial or empty, at the cost of one sync per
// batch instead of one per file.
//
// The folders are held open from the output folder down, each opened without
// following a link, so that nobody can turn a name on the way into a path to
// somewhere else between the check of a folder and the writing in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace zanto {

// An output folder, open. Windows keeps its name alone.
struct StagedFolder {
  OsHandle fd = NO_OS_HANDLE;
  std::string path;  // as named: for messages and the signal list
  OsFileId id;
};

enum class FolderStatus {
  ok,
  failed,          // cannot be made or opened
  not_safe,        // a link, another user's folder, or one that others may write
  too_many_files,  // no descriptor left
};

// Opens the folder `path`, made (with the folders above it) when missing. A
// symbolic link at its name is followed only as a replacement follows the
// output's link (a link another user planted in a sticky shared directory is
// refused, as not_safe).
FolderStatus staged_open_root(const std::string& path, StagedFolder& root);
// Opens the folder `below` (parts joined by '/') inside `root`, each part made
// when missing and opened without following a link; a part that is a link,
// another user's folder, or a folder that users other than this one (or its
// group, when that is not this user's own) may write, is refused as not_safe.
FolderStatus staged_open_below(const StagedFolder& root, const std::string& below, StagedFolder& folder);
// Makes a second handle on an open folder.
FolderStatus staged_copy_folder(const StagedFolder& folder, StagedFolder& copy);
void staged_close_folder(StagedFolder& folder);
// Removes what killed runs left in `folder`: their temporaries, whose lock
// nobody holds any more.
void staged_remove_dead(const StagedFolder& folder);

// How many more descriptors this process may open (its limit less those
// open now); a large number where the system sets none.
long staged_handles_free();

struct StagedFile {
  File file;              // open for writing, standing at its start
  StagedFolder folder;    // where it is written
  std::string name;       // the name it takes there
  std::string target;     // the folder's path and the name
  std::string temp_path;  // its name until then; empty while unnamed
  bool replace = false;   // may take the place of a file at `target`
  uint64_t device = 0;    // the file system it lies on
};

enum class StageStatus {
  ok,
  failed,
  not_regular,     // to replace, but the name holds something else than a regular file
  too_many_files,  // no descriptor left
};

// Starts the output `name` in `folder`, which it takes. With `replace`, the
// output will take the place of a regular file already there, as the single
// form's replacement does (its permission bits without the set-id ones, its
// owner and group where they can be kept, else the group's bits withheld);
// anything else than a regular file there is refused. Without it, the output
// will never take the place of anything.
StageStatus staged_begin(StagedFolder&& folder, const std::string& name, bool replace, StagedFile& s);

// Writes out what each handle holds and puts the data of all of them on the
// disk: one sync of each file system where the system has that call, else
// one per file. `ok[i]` is cleared for a file whose data did not get there.
void staged_sync(std::vector<StagedFile>& files, std::vector<bool>& ok);

enum class NameStatus { named, exists, failed };

// Gives a synced file its name; `exists` (nothing changed) when the file was
// not to replace anything and a name is already there. The file is closed
// and its temporary gone whatever happens; its folder stays open.
NameStatus staged_name(StagedFile& s);

// Puts the entries of each folder on the disk, once each, and closes them;
// failures change nothing for the files and are passed over.
void staged_sync_folders(std::vector<StagedFolder>& folders);

// Drops an output that is not wanted: closes it and its folder, removes its temporary.
void staged_abort(StagedFile& s);

}  // namespace zanto
