// The command line's conversion: the input read once, and the engine run
// over work files while this run holds the work directory's lock.
#pragma once

#include <string>

#include "common/job.h"
#include "convert/workspace.h"
#include "platform/heap.h"

namespace zanto {

// The directory the work files lie in: TMP when it ends with a separator, else
// the directory of the joined name (empty: the current directory).
std::string work_directory();

// Reads the input file whole into `bytes` and points job.song at them. What
// goes wrong (it cannot be opened, no memory, a read fails part way) is
// noted in job.song for pass 1 to tell where it meets it.
void load_input(Job& job, HeapBytes& bytes);
// For the forms that convert in memory, which tell a failed read at once:
// its message, or msg::none when the song was read.
msg::Id load_failure(const Job& job);

// The conversion of the job's input to its output over work files, while
// this run holds the work directory's lock (work-file names are fixed, so
// runs sharing a directory take turns); after a failure the work files are
// gone before the lock is given up, and the failure is shown then (to a
// reader at a terminal with the largest timebase a song too large fits at).
// `w` is the workspace, taken before. 0, or -1 after the message.
int convert_locked(Job& job, Workspace& w);

}  // namespace zanto
