// The conversion stages shared by a conversion run and a report run.
#pragma once

#include <string>

namespace zanto {

// The directory the work files lie in: TMP when it ends with a separator, else
// the directory of the joined name (empty: the current directory).
std::string work_directory();

// Passes 1 to 4, the assembly into `output` and the header patch; 0, or -1
// when one failed after printing its message.
int run_passes(const std::string& input, const std::string& output);

// run_passes while this run holds the work directory's lock (work-file names
// are fixed, so runs sharing a directory take turns); after a failure the
// work files are removed before the lock is given up. When the lock cannot
// be had, nothing is run: the message is printed and the answer is -1.
int run_passes_locked(const std::string& input, const std::string& output);

}  // namespace zanto
