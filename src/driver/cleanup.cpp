#include "driver/cleanup.h"

#include <algorithm>

#include "common/settings.h"
#include "platform/files.h"
#include "song/work_files.h"

namespace zanto {

void remove_work_files() {
  std::string prefix = tmp_prefix();
  file_remove(header_work_path(prefix));
  int tracks = std::max<int>(track_total, tracks_begun);
  for (int t = 1; t <= tracks; ++t) {
    for (int stage = 1; stage <= 4; ++stage) file_remove(track_work_path(prefix, t, stage));
  }
}

}  // namespace zanto
