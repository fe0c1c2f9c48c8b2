#include "expand/expand.h"

#include "common/messages.h"
#include "common/report.h"
#include "common/settings.h"
#include "expand/repeats.h"
#include "expand/same_measure.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "song/song_format.h"

namespace zanto {

int expand_song(const std::string& input_name) {
  console_line("\npass2");
  File file = file_open(input_name, OpenMode::read_only);
  if (!file.is_open()) {
    console_err(msg::cannot_open_input, input_name.c_str());
    return -1;
  }
  if (file_seek(file, SONG_HEADER_SIZE) != 0) {
    console_err(msg::file_seek_error, input_name.c_str());
    return -1;
  }
  {
    // The song is read a block at a time, through every track in turn.
    HeapBuffer block(READ_BLOCK, HeapBuffer::raw);
    if (!block.ok()) return fail(msg::no_memory);
    BlockReader input{&file, block.data, 0, 0};
    for (int t = 1; t <= track_total; ++t) {
      progress_tag(t);
      if (expand_same_measures(input, input_name, t) != 0) return -1;
    }
  }
  file_close(file);

  console_line("\npass3");
  for (int t = 1; t <= track_total; ++t) {
    progress_tag(t);
    if (expand_repeats(t) != 0) return -1;
  }
  console_out("\n");
  return 0;
}

}  // namespace zanto
