// Every place where the program flushes a file it wrote before a seek: a
// failed flush fails the run with the write message of the operation at that
// place, and no work file is left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/run.h"
#include "support/songs.h"

namespace {


TEST(FlushFaults, EveryFlushBeforeASeekFailsWithItsWriteMessage) {
  zt::TempDir dir;
  zt::TempDir tmp;
  // A repeat among the events: pass 3 copies it within the track in memory,
  // so only the output is flushed: before each seek of the header patch, and
  // after its last byte, before the output is synced to take its place. The
  // output is made unnamed in its folder and known by the folder's path.
  zt::write_file(dir / "SONG.RCP",
                 zt::song({zt::track({{0xF9, 0, 0, 0}, {0x3C, 24, 20, 100}, zt::BAR, {0xF8, 2, 0, 0}, zt::END}, 3)}));
  const std::string folder = dir.path.substr(0, dir.path.size() - 1);
  struct Case {
    const char* where;
    const char* call;
    long nth;
    std::string message;  // UTF-8
  };
  const Case cases[] = {
      {"the assembled song before the header patch", "write", 1,
       "\nファイル " + (dir / "OUT.RCP") + " が作成できません\n"},
      {"the header patch after the timebase", "write", 2, "\nタイムベース書き込みエラー\n"},
      {"the header patch after the track count", "write", 3, "\nトラック数書き込みエラー\n"},
      {"the header patch after the high byte", "write", 4, "\nタイムベース書き込みエラー\n"},
      {"the patched song as it takes the output's place", "fsync", 1,
       "\nファイル " + (dir / "OUT.RCP") + " が作成できません\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    zanto::fault_arm(c.call, c.nth, folder);
    zt::RunResult r = zt::run_in_process({"-t480", dir / "SONG", dir / "OUT"}, tmp.path);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(fired);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, zt::sjis(c.message));
    EXPECT_EQ(tmp.files(), std::vector<std::string>{});
  }
}

}  // namespace
