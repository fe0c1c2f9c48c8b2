/*
 * Discards a run's work files, up to the larger track count.
 */
#include "driver/cleanup.h"

#include <algorithm>

namespace zanto {

void remove_work_files(const Job& job, TrackStore& store) {
  store_discard(store, std::max<int>(job.track_total, job.tracks_begun));
}

}  // namespace zanto
