#include <gtest/gtest.h>

#include <sys/stat.h>

#include "driver/names.h"
#include "support/run.h"
#include "support/songs.h"

namespace {

struct ResolveCase {
  std::vector<std::string> files;  // present in the directory
  std::string input;               // as typed, relative to the directory
  std::string resolved;            // the name kept, relative to the directory
  int16_t is_r36;
};

TEST(ResolveInputName, ExtensionsAndCaseVariants) {
  const ResolveCase cases[] = {
      // The typed extension is dropped; ".RCP" wins when it opens.
      {{"SONG.RCP"}, "SONG", "SONG.RCP", 0},
      {{"SONG.RCP"}, "SONG.RCP", "SONG.RCP", 0},
      {{"SONG.RCP"}, "SONG.R36", "SONG.RCP", 0},
      {{"SONG.RCP"}, "SONG.XYZ", "SONG.RCP", 0},
      {{"SONG.R36"}, "SONG", "SONG.R36", 1},
      {{"SONG.R36"}, "SONG.RCP", "SONG.R36", 1},
      {{"SONG.R36"}, "SONG.XYZ", "SONG.R36", 1},
      {{"SONG.RCP", "SONG.R36"}, "SONG.R36", "SONG.RCP", 0},
      {{}, "SONG", "SONG.R36", 1},
      // Only the final component carries an extension.
      {{"a.b/SONG.RCP"}, "a.b/SONG", "a.b/SONG.RCP", 0},
      {{"SONG.x.RCP"}, "SONG.x.y", "SONG.x.RCP", 0},
      // Names that differ only in letter case.
      {{"song.rcp"}, "SONG", "song.rcp", 0},
      {{"SONG.RCP"}, "song", "SONG.RCP", 0},
      {{"song.rcp", "Song.Rcp"}, "SONG", "Song.Rcp", 0},
      {{"song.rcp", "SONG.R36"}, "SONG", "song.rcp", 0},
      {{"song.r36"}, "SONG", "song.r36", 1},
      {{"song.r36", "SONG.R36"}, "SONG", "SONG.R36", 1},
      {{"song.r36", "Song.R36"}, "SONG.RCP", "Song.R36", 1},
      {{"songs.rcp", "son.rcp", "s0ng.rcp"}, "SONG", "SONG.R36", 1},
      {{"sub/song.rcp"}, "sub/SONG", "sub/song.rcp", 0},
      {{"song.rcp/x"}, "SONG", "SONG.R36", 1},  // a directory is no song
  };
  for (const ResolveCase& c : cases) {
    zt::TempDir dir;
    for (const std::string& f : c.files) {
      std::string::size_type slash = f.rfind('/');
      if (slash != std::string::npos) ::mkdir((dir / f.substr(0, slash)).c_str(), 0755);
      zt::write_file(dir / f, zt::song({}));
    }
    bool is_r36 = c.is_r36 != 1;  // must be set either way
    std::string name = dir / c.input;
    zanto::resolve_input_name(name, is_r36);
    EXPECT_EQ(name, dir / c.resolved) << c.input;
    EXPECT_EQ(is_r36, c.is_r36 == 1) << c.input;
  }
}

TEST(MakeOutputName, TakesTheInputsKindKeepsDirectory) {
  struct Case {
    std::string output;
    int16_t is_r36;
    std::string expected;
  };
  const Case cases[] = {
      {"OUT.MID", 0, "OUT.RCP"},     {"OUT.MID", 1, "OUT.R36"},        {"OUT", 0, "OUT.RCP"},
      {"out.rcp", 0, "out.RCP"},     {"out.r36", 1, "out.R36"},        {"OUT.R36", 0, "OUT.RCP"},
      {"d/x/OUT.MID", 1, "d/x/OUT.R36"}, {"/abs/v.1/OUT", 0, "/abs/v.1/OUT.RCP"},
  };
  for (const Case& c : cases) {
    std::string name = c.output;
    zanto::make_output_name(name, c.is_r36 == 1);
    EXPECT_EQ(name, c.expected) << c.output;
  }
}

// A whole run finds song.rcp from SONG, names it in its messages, and writes
// the output with an upper-case extension.
TEST(ResolveInputName, LowerCaseSongConvertsAndIsNamed) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "song.rcp", zt::song(zt::empty_tracks(18)));
  zt::RunResult ok = zt::run_in_process({"-rn", dir / "SONG", dir / "out"}, tmp.path);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("NOW MAKING FILE " + dir / "out.RCP\n"), std::string::npos);
  EXPECT_TRUE(zt::file_exists(dir / "out.RCP"));

  zt::write_file(dir / "song.rcp", zt::Bytes(10, 'R'));
  zt::RunResult bad = zt::run_in_process({dir / "SONG", dir / "out"}, tmp.path);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, zt::sjis("\nファイル " + dir / "song.rcp" + " が読み込めません\n"));
  EXPECT_TRUE(tmp.files().empty());
}

}  // namespace
