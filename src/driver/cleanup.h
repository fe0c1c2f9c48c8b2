// Removal of the work files after a failed stage.
#pragma once

#include "common/job.h"
#include "song/track_store.h"

namespace zanto {

// Deletes the header work file and all four work files of every track the run
// may have written, where they are this run's or regular files of this user
// (never a link or a file of another user); never fails, prints nothing.
void remove_work_files(const Job& job, TrackStore& store);

}  // namespace zanto
