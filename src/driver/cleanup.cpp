#include "driver/cleanup.h"

#include <algorithm>

#include "common/settings.h"
#include "song/work_files.h"

namespace zanto {

void remove_work_files() {
  std::string prefix = tmp_prefix();
  discard_work_file(header_work_path(prefix));
  int tracks = std::max<int>(track_total, tracks_begun);
  for (int t = 1; t <= tracks; ++t) {
    for (int stage = 1; stage <= 4; ++stage) discard_work_file(track_work_path(prefix, t, stage));
  }
}

}  // namespace zanto
