// Between two passes another file takes a work file's name: the pass that
// reopens it stops with its open-error message, and the file put there is
// neither read nor removed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "convert/convert.h"
#include "convert/workspace.h"
#include "expand/expand.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "song/assemble.h"
#include "song/split.h"
#include "driver/work_store.h"
#include "support/passes.h"
#include "support/songs.h"

namespace {

using zt::Bytes;

enum class Swap { other_file, link_to_copy };
enum class Before { pass2, pass4, assembly };

struct Case {
  const char* name;  // the work file swapped
  Before before;
  const char* message;  // UTF-8
};

// Runs pass 1 (with -rn unless pass 2 comes next), swaps the work file, then
// runs the next stage; answers what that stage returned and printed.
int run_swapped(const Case& c, Swap swap, const zt::TempDir& tmp, std::string& err) {
  zt::TempDir songs;
  std::string input = songs / "SONG.RCP";
  zt::write_file(input, zt::song({zt::track({{0x3C, 48, 40, 100}, zt::BAR, {0xFC, 0, 0, 0}, zt::END})}));
  zt::PassRun run;
  zt::prepare_passes(run, input, tmp.path, c.before != Before::pass2);
  std::string out;
  zanto::console_capture(&out, &err, nullptr);
  int status = zanto::split_song(run.job, run.store, run.w.spares);
  if (status == 0 && c.before == Before::assembly) {
    status = zanto::alloc_workspace(run.job, run.w);
    if (status == 0) status = zanto::convert_timebase(run.job, run.store, run.w);
  }
  if (status == 0) {
    std::string path = tmp / c.name;
    // The same bytes, in another file that takes the name in one step.
    zt::write_file(tmp / "copy", zt::read_file(path));
    if (swap == Swap::other_file) {
      if (::rename((tmp / "copy").c_str(), path.c_str()) != 0) status = -2;
    } else if (::symlink((tmp / "copy").c_str(), (tmp / "link").c_str()) != 0 ||
               ::rename((tmp / "link").c_str(), path.c_str()) != 0) {
      status = -2;
    }
  }
  if (status == 0) {
    err.clear();
    switch (c.before) {
      case Before::pass2: status = zanto::expand_song(run.job, run.store, run.w.spares); break;
      case Before::pass4:
        status = zanto::alloc_workspace(run.job, run.w);
        if (status == 0) status = zanto::convert_timebase(run.job, run.store, run.w);
        break;
      case Before::assembly: {
        zanto::OutputTarget target;
        target.form = &zanto::FILE_OUTPUT;
        run.job.output = songs / "OUT.RCP";
        status = zanto::assemble_song(run.job, run.store, run.w.spares, target);
        break;
      }
    }
  }
  zanto::console_release();
  err += zt::failure_text(run.job);
  zanto::doomed_clear();
  return status;
}

TEST(WorkFiles, ReopenedOnlyWhileTheirNameHoldsTheFileThisRunMade) {
  const Case cases[] = {
      {"track01.1$$", Before::pass2, "\nテンポラリファイルがありません\n"},
      {"track01.3$$", Before::pass4, "\nテンポラリファイルオープンエラー\n"},
      {"rcphdr.$$$", Before::assembly, "\nテンポラリファイルオープンエラー\n"},
      {"track01.4$$", Before::assembly, "\nテンポラリファイルオープンエラー\n"},
  };
  for (const Case& c : cases) {
    for (Swap swap : {Swap::other_file, Swap::link_to_copy}) {
      SCOPED_TRACE(std::string(c.name) + (swap == Swap::other_file ? ": another file" : ": a link to a copy"));
      zt::TempDir tmp;
      std::string err;
      EXPECT_EQ(run_swapped(c, swap, tmp, err), -1);
      EXPECT_EQ(err, zt::sjis(c.message));
      EXPECT_TRUE(zt::file_exists(tmp / c.name)) << "what was put there is not removed";
    }
  }
}

}  // namespace
