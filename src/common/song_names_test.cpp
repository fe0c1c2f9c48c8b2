#include "common/song_names.h"

#include <gtest/gtest.h>

namespace {

// The kind by the extension of the name's last part, in any letter case.
TEST(SongKind, ByTheExtensionInAnyLetterCase) {
  struct Case {
    const char* name;
    int kind;
  } cases[] = {
      {"SONG.RCP", 18}, {"song.rCp", 18}, {"a/b.R36", 36}, {"x.r36", 36},   {"x.R3", 0},
      {"x.RCPX", 0},    {"x.RCP.txt", 0}, {"dir.RCP/x", 0}, {"SONG", 0},     {".rcp.R36", 36},
  };
  for (const Case& c : cases) EXPECT_EQ(zanto::song_kind(c.name), c.kind) << c.name;
}

}  // namespace
