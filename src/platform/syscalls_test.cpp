// The table of system calls: every row is reached by name, a function put in
// a row is what the platform layer calls, and nullptr puts the system's back.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/syscalls.h"
#include "support/songs.h"

namespace {

using zanto::SysCallPtr;

#if !defined(_WIN32)
// Fails as the system's call does, with -1 and errno set, and removes nothing. Its type must match
// the row's, since syscall_set casts the pointer back to that type before it is called.
int refused_unlink(const char*) {
  errno = EACCES;
  return -1;
}

TEST(SysCalls, ARowTakesATestsFunctionAndGivesTheSystemsBack) {
  std::set<std::string> rows;
  // Starting from nullptr gives the first row, and the nullptr after the last one ends the walk.
  for (const char* row = zanto::syscall_next(nullptr); row; row = zanto::syscall_next(row)) {
    EXPECT_TRUE(rows.insert(row).second) << row << " twice";
    EXPECT_NE(zanto::syscall_get(row), nullptr) << row;
  }
  for (const char* row : {"open", "openat", "read", "write", "lseek", "fsync", "fstat", "fchown", "fchmod", "readdir",
                          "unlink", "renameat", "linkat", "flock", "malloc"}) {
    EXPECT_EQ(rows.count(row), 1u) << row;
  }
  EXPECT_EQ(zanto::syscall_get("no such call"), nullptr);
  EXPECT_FALSE(zanto::syscall_set("no such call", nullptr));

  zt::TempDir dir;
  zt::write_file(dir / "A", {1, 2, 3});
  // Kept to check later that nullptr restores this very pointer.
  const SysCallPtr system = zanto::syscall_get("unlink");
  ASSERT_TRUE(zanto::syscall_set("unlink", reinterpret_cast<SysCallPtr>(&refused_unlink)));
  EXPECT_EQ(zanto::syscall_get("unlink"), reinterpret_cast<SysCallPtr>(&refused_unlink));
  // The file surviving shows that the removal went through the table's entry and not straight to
  // the system.
  EXPECT_NE(zanto::file_remove_own(dir / "A", nullptr), 0);
  EXPECT_TRUE(zt::file_exists(dir / "A"));
  // The table is program-wide, so a row left replaced would also refuse later removals in this
  // process.
  ASSERT_TRUE(zanto::syscall_set("unlink", nullptr));
  EXPECT_EQ(zanto::syscall_get("unlink"), system);
  EXPECT_EQ(zanto::file_remove_own(dir / "A", nullptr), 0);
  EXPECT_FALSE(zt::file_exists(dir / "A"));
}
#endif

}  // namespace
