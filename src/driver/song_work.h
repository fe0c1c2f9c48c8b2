// One song of the folder form, on a worker thread: looked up, read,
// converted in memory and written in its output folder, not yet named.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/messages.h"
#include "driver/batch_args.h"
#include "driver/walk.h"
#include "platform/staged.h"
#include "timeline/compare.h"

namespace zanto {

enum class Outcome { converted, skipped, failed };

// What a song's report is written from as its line is printed: the
// comparison, and with --mend the unmended conversion's (whose changes are
// the places mended). Held instead of the report's text, which can be
// megabytes for a song of 2 MB.
struct SongReport {
  SongComparison comparison;
  SongComparison unmended;
  bool mend = false;
};

struct SongResult {
  Outcome outcome = Outcome::failed;
  std::string input;
  std::string output;
  std::string reason;     // Japanese (Shift-JIS), when not converted
  std::string reason_en;  // the same in English
  int input_timebase = 0;   // when converted: the timebase the song was read at
  int output_timebase = 0;  // and the one it was converted to
  std::optional<SongReport> report;  // with --report=json, when converted
  StagedFile staged;        // converted: the output, waiting for its name
};

// A song that is not converted, with its reason: a message of the table,
// whose English goes with it; `file` stands for the %s of the text (another
// song it concerns), if it has one.
SongResult song_refused(const std::string& input, const std::string& output, Outcome outcome, msg::Id reason,
                        const std::string& file = {});

// The output folder of the run, shared by the workers.
struct OutputRoot {
  StagedFolder folder;
  std::mutex mutex;
  std::set<std::pair<uint64_t, uint64_t>> cleaned;  // the folders whose dead temporaries went
};

// What a worker keeps from one song to the next: the folder of its last
// output, open, since songs of one folder come one after the other.
struct WorkerFolder {
  std::string below;
  StagedFolder folder;
  bool open = false;
  ~WorkerFolder() { staged_close_folder(folder); }
};

// Converts the song of `task` as `args` say. Reads only the input and makes
// only the output's unnamed file (and the folders it lies in).
SongResult convert_song(const SongTask& task, const BatchArgs& args, OutputRoot& root, WorkerFolder& last);

}  // namespace zanto
