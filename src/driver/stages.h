// The command line's conversion: the input read once, and the passes run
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
// its message (of the msg:: table), or nullptr when the song was read.
const char* load_failure(const Job& job);

// Passes 1 to 4 over work files, the assembly into the output file and the
// header patch, while this run holds the work directory's lock (work-file
// names are fixed, so runs sharing a directory take turns); after a failure
// the work files are removed before the lock is given up. When the lock
// cannot be had, nothing is run: the message is printed and the answer is -1.
int run_passes_locked(Job& job, Workspace& w);

}  // namespace zanto
