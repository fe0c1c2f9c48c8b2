// Passes 1 to 3 run in this process, for tests that look at the work files
// that expansion leaves for the conversion.
#pragma once

#include <string>
#include <vector>

#include "common/job.h"
#include "convert/workspace.h"
#include "platform/heap.h"
#include "driver/work_store.h"
#include "song/track_store.h"
#include "support/songs.h"

namespace zt {

inline constexpr Event REPEAT_START = {0xF9, 0, 0, 0};

// A repeat end with its count.
inline Event repeat_end(uint8_t count) { return {0xF8, count, 0, 0}; }

// A same-measure event naming measure m (0 to 1023); `high` fills the bits of
// byte 2 above the measure number and `b3` byte 3, which name no measure.
inline Event same_measure(int m, uint8_t high = 0, uint8_t b3 = 0) {
  return {0xFC, static_cast<uint8_t>(m & 0xFF), static_cast<uint8_t>((high & 0xFC) | ((m >> 8) & 3)), b3};
}

// What passes run one at a time need: the job, its work files, the
// workspace and the input's bytes. Not to be moved: the store points at the job.
struct PassRun {
  zanto::Job job;
  zanto::TrackStore store;
  zanto::Workspace w;
  zanto::HeapBytes song;
};
// Sets `run` up for passes over work files under `prefix` (a TMP value),
// reading the song at `input` as the command line reads it.
void prepare_passes(PassRun& run, const std::string& input, const std::string& prefix, bool no_expand);

// The failure the job's passes recorded, as the console shows it ("" for none).
std::string failure_text(const zanto::Job& job);

struct ExpansionResult {
  int split = -1;   // what pass 1 returned
  int expand = -1;  // what passes 2 and 3 returned (-1 too when pass 1 failed)
  std::string out;  // progress
  std::string err;  // messages
  // track%02d.3$$ of tracks 1 to the job's track_total; empty where the file is missing.
  std::vector<Bytes> tracks;
};

// Writes `song_bytes` as SONG.RCP into a directory of its own, then runs pass
// 1 and passes 2 and 3 on it with TMP set to `tmp`, every setting at its start
// value. The work files stay in `tmp` for the caller to inspect.
ExpansionResult run_expansion(const Bytes& song_bytes, const TempDir& tmp);

}  // namespace zt
