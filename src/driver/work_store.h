// The command line's forms of the track store and of the output: the work
// files under the TMP prefix, and the file the output name leads to, replaced
// whole. The engine takes them in its Request; the library converts in memory.
#pragma once

#include <string>

#include "platform/files.h"
#include "song/assemble.h"
#include "song/track_store.h"
#include "song/work_files.h"

namespace zanto {

// Each item a work file of this run, made and reopened as below.
extern const StoreForm WORK_FILE_STORE;
// A replacement of the file the output name leads to (through symbolic
// links), put in its place once the header is patched, so that a failure
// never harms an existing file of that name (it may be the input) and a new
// output appears only complete; the song is never written into an existing
// file.
extern const OutputForm FILE_OUTPUT;

// A store of work files under `prefix`.
void store_files(TrackStore& store, const std::string& prefix);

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
