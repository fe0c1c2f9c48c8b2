/*
 * Checks the splitters against tables of names and expected parts, then a split followed by a
 * merge. The table cases go through expect_split, whose checks do not stop the test, so one bad
 * name does not hide the next. The Windows rules are given sjis_lead_byte instead of the system's
 * code page, so the results do not depend on the machine.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/songs.h"

namespace {

using zanto::NameParts;

// The inner braces of a case fill `want` in the order drive, directory, base, extension.
struct SplitCase {
  std::string name;
  NameParts want;
};

void expect_split(const NameParts& got, const SplitCase& c) {
  EXPECT_EQ(got.drive, c.want.drive) << c.name;
  EXPECT_EQ(got.dir, c.want.dir) << c.name;
  EXPECT_EQ(got.base, c.want.base) << c.name;
  EXPECT_EQ(got.ext, c.want.ext) << c.name;
}

TEST(SplitName, PosixRules) {
  // Backslash and colon are ordinary characters here, so the DOS path stays whole in the base.
  const SplitCase cases[] = {
      {"SONG", {"", "", "SONG", ""}},
      {"SONG.RCP", {"", "", "SONG", ".RCP"}},
      {"dir/sub/song.mid.rcp", {"", "dir/sub/", "song.mid", ".rcp"}},
      {"a.b/SONG", {"", "a.b/", "SONG", ""}},
      {"C:\\DIR\\SONG.RCP", {"", "", "C:\\DIR\\SONG", ".RCP"}},
      {"/abs/", {"", "/abs/", "", ""}},
  };
  for (const SplitCase& c : cases) expect_split(zanto::split_name_posix(c.name), c);
}

TEST(SplitName, WindowsRulesWithShiftJisNames) {
  const std::string so = zt::sjis("ソ");      // 0x83 0x5C: trail byte is '\'
  const std::string hyo = zt::sjis("表");     // 0x95 0x5C
  const std::string dbcs_dot = "\x81\x2e";    // a lead byte, then a byte that reads as '.'
  // The cases below need exactly these bytes, so another conversion ends the test here.
  ASSERT_EQ(so, "\x83\x5c");
  // In `so + ":X"` the colon is the third byte, so no drive is found.
  const SplitCase cases[] = {
      {"SONG", {"", "", "SONG", ""}},
      {"C:SONG.R36", {"C:", "", "SONG", ".R36"}},
      {"c:\\dir\\SONG.RCP", {"c:", "\\dir\\", "SONG", ".RCP"}},
      {"dir/sub\\song.mid.rcp", {"", "dir/sub\\", "song.mid", ".rcp"}},
      {"a.b\\SONG", {"", "a.b\\", "SONG", ""}},
      {"\\\\server\\share\\SONG.RCP", {"", "\\\\server\\share\\", "SONG", ".RCP"}},
      {so + "\\" + so + ".RCP", {"", so + "\\", so, ".RCP"}},
      {"D:\\" + hyo + "\\x" + so, {"D:", "\\" + hyo + "\\", "x" + so, ""}},
      {"x" + dbcs_dot + "y", {"", "", "x" + dbcs_dot + "y", ""}},
      {so + ":X", {"", "", so + ":X", ""}},
      {"A" + std::string("\x83"), {"", "", "A\x83", ""}},  // a lead byte cut off at the end
  };
  for (const SplitCase& c : cases) expect_split(zanto::split_name_windows(c.name, zanto::sjis_lead_byte), c);
}

TEST(SplitName, MergeKeepsDriveAndDirectory) {
  // The directory's last character ends in 0x5C just before the real separator.
  NameParts parts = zanto::split_name_windows("C:\\" + zt::sjis("ソ") + "\\OUT.MID", zanto::sjis_lead_byte);
  EXPECT_EQ(zanto::merge_name(parts, ".RCP"), "C:\\" + zt::sjis("ソ") + "\\OUT.RCP");
}

}  // namespace
