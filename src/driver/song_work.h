// One song of the folder form, on a worker thread: looked up, read,
// converted in memory and written beside its output's name, not yet named.
#pragma once

#include <string>

#include "common/messages.h"
#include "driver/batch_args.h"
#include "driver/walk.h"
#include "platform/staged.h"

namespace zanto {

enum class Outcome { converted, skipped, failed };

struct SongResult {
  Outcome outcome = Outcome::failed;
  std::string input;
  std::string output;
  std::string reason;     // Japanese (Shift-JIS), when not converted
  std::string reason_en;  // the same in English
  int input_timebase = 0;   // when converted: the timebase the song was read at
  int output_timebase = 0;  // and the one it was converted to
  std::string report_json;  // with --report=json, when converted
  StagedFile staged;        // converted: the output, waiting for its name
};

// A song that is not converted, with its reason: a message of the table,
// whose English goes with it.
SongResult song_refused(const std::string& input, const std::string& output, Outcome outcome, msg::Id reason);

// Converts the song of `task` as `args` say. Reads only the input and makes
// only the output's unnamed file (and the folders it lies in).
SongResult convert_song(const SongTask& task, const BatchArgs& args);

}  // namespace zanto
