/*
 * Runs the split and expansion passes in-process for tests: a song is written to disk, loaded into
 * a PassRun and put through the passes, which share its job, store and spares, and the work files
 * are then read back.
 */
#include "support/passes.h"

#include <cstdio>
#include <cstdlib>

#include "driver/stages.h"
#include "expand/expand.h"
#include "song/split.h"

namespace zt {

void prepare_passes(PassRun& run, const std::string& input, const std::string& prefix, bool no_expand) {
  run.job.input = input;
  run.job.no_expand = no_expand;
  zanto::store_files(run.store, prefix);
  zanto::load_input(run.job, run.song);
}

std::string failure_text(const zanto::Job& job) {
  std::string text;
  if (job.failure.message == zanto::msg::none) return text;
  for (const zanto::ConsolePiece& p : zanto::failure_pieces(job.failure)) text += p.bytes;
  return text;
}

ExpansionResult run_expansion(const Bytes& song_bytes, const TempDir& tmp) {
  // A separate directory keeps SONG.RCP out of `tmp`.
  TempDir songs;
  const std::string input = songs / "SONG.RCP";
  write_file(input, song_bytes);
  PassRun run;
  prepare_passes(run, input, tmp.path, false);

  ExpansionResult r;
  r.split = zanto::split_song(run.job, run.store, run.w.spares);
  if (r.split == 0) r.expand = zanto::expand_song(run.job, run.store, run.w.spares);
  r.out = run.job.log.bytes;
  r.err = failure_text(run.job);

  for (int t = 1; t <= run.job.track_total; ++t) {
    // Sixteen bytes hold up to six digits: 5 + 6 + 4 characters and the terminator.
    char name[16];
    std::snprintf(name, sizeof name, "track%02d.3$$", t);
    // A missing file still takes a slot, so track 3 stays at tracks[2].
    r.tracks.push_back(file_exists(tmp / name) ? read_file(tmp / name) : Bytes{});
  }
  return r;
}

}  // namespace zt
