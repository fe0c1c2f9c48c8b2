#include "support/passes.h"

#include <cstdio>
#include <cstdlib>

#include "common/settings.h"
#include "expand/expand.h"
#include "platform/console.h"
#include "song/split.h"

namespace zt {

ExpansionResult run_expansion(const Bytes& song_bytes, const TempDir& tmp) {
  TempDir songs;
  const std::string input = songs / "SONG.RCP";
  write_file(input, song_bytes);
  ::setenv("TMP", tmp.path.c_str(), 1);
  zanto::reset_settings();

  ExpansionResult r;
  zanto::console_capture(&r.out, &r.err, nullptr);
  r.split = zanto::split_song(input);
  if (r.split == 0) r.expand = zanto::expand_song(input);
  zanto::console_release();

  for (int t = 1; t <= zanto::track_total; ++t) {
    char name[16];
    std::snprintf(name, sizeof name, "track%02d.3$$", t);
    r.tracks.push_back(file_exists(tmp / name) ? read_file(tmp / name) : Bytes{});
  }
  return r;
}

}  // namespace zt
