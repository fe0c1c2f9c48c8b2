#if !defined(_WIN32)

#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/songs.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The list holds as many files as room was made for (a batch makes room for
// its outputs in flight), and an ending signal removes every one of them.
TEST(SignalHold, TheListHoldsWhatRoomWasMadeFor) {
  constexpr int FILES = 1500;
  zt::TempDir dir;
  for (int i = 0; i < FILES; ++i) zt::write_file(dir / std::to_string(i), {1});
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    zanto::signals_guard();
    if (!zanto::doomed_reserve(FILES)) ::_exit(3);
    for (int i = 0; i < FILES; ++i) zanto::doomed_add(dir / std::to_string(i));
    ::raise(SIGTERM);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_EQ(dir.files(), std::vector<std::string>{}) << "files left on the disk";
}

// In a child: a listed file, an ending signal raised while signals are held,
// then a mark made while still held, then signals_resume. The child must get
// to the mark, and end at the resume with 128 + the signal, the listed file
// removed.
TEST(SignalHold, ASignalWhileHeldEndsTheRunAtTheResume) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    zt::TempDir dir;
    const std::string listed = dir / "listed";
    const std::string mark = dir / "mark";
    const std::string after = dir / "after";
    zt::write_file(listed, {1, 2, 3});
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      zanto::signals_guard();
      zanto::doomed_add(listed);
      zanto::signals_hold();
      ::raise(sig);
      ::raise(sig);  // a second one waits as well
      int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) ::close(fd);
      zanto::signals_resume();
      fd = ::open(after.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      ::_exit(fd >= 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_TRUE(exists(mark)) << "the hold let the child go on";
    EXPECT_FALSE(exists(after)) << "it ended at the resume";
    EXPECT_FALSE(exists(listed));
  }
}

// Without a signal meanwhile, a hold changes nothing; a signal after the
// resume ends the run at once.
TEST(SignalHold, AfterTheResumeASignalEndsTheRunAtOnce) {
  zt::TempDir dir;
  const std::string listed = dir / "listed";
  const std::string after = dir / "after";
  zt::write_file(listed, {1});
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    zanto::signals_guard();
    zanto::signals_hold();
    zanto::doomed_add(listed);
    zanto::signals_resume();
    ::raise(SIGTERM);
    int fd = ::open(after.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ::_exit(fd >= 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_FALSE(exists(after));
  EXPECT_FALSE(exists(listed));
}

}  // namespace

#endif
