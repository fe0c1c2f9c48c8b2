// Removal of the work files after a failed stage.
#pragma once

namespace zanto {

// Deletes the header work file and all four work files of every track the run
// may have written; never fails, prints nothing.
void remove_work_files();

}  // namespace zanto
