// What others and bad luck can do to a run: names planted in a shared work
// directory, outputs and inputs that are not regular files, file-size limits,
// signals and a closed console. Cases that need a second user run only as
// root, which can switch a child to an unused numeric user and group id.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/fault.h"
#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"

namespace {

using zt::Bytes;

const Bytes OLD = {'o', 'l', 'd', '\n'};
const Bytes SECRET = {'s', 'e', 'c', 'r', 'e', 't', '\n'};

std::string cannot_create_tmp() { return zt::sjis("\nテンポラリファイルが作成できません\n"); }
std::string cannot_create(const std::string& name) { return zt::sjis("\nファイル " + name + " が作成できません\n"); }
std::string cannot_read(const std::string& name) { return zt::sjis("\nファイル " + name + " が読み込めません\n"); }

Bytes song_of(int tracks, uint32_t seed, int events = 60) {
  zt::SongGenOptions o;
  o.seed = seed;
  o.tracks = tracks;
  o.events_per_track = events;
  return zt::generate_song(o);
}

// The song as a clean run in fresh directories converts it.
Bytes converted(const Bytes& song, const std::vector<std::string>& options) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", song);
  std::vector<std::string> args = options;
  args.push_back(dir / "SONG");
  args.push_back(dir / "OUT");
  zt::RunResult r = zt::run_binary(args, tmp.path);
  EXPECT_EQ(r.status, 0) << r.err;
  return zt::read_file(dir / "OUT.RCP");
}

bool is_root() { return ::geteuid() == 0; }

// A user and group id that no account has.
uid_t unused_id(uid_t from) {
  for (uid_t id = from; id < from + 5000; ++id) {
    if (!::getpwuid(id) && !::getgrgid(static_cast<gid_t>(id))) return id;
  }
  return 0;
}

bool become(uid_t id) { return ::setgroups(0, nullptr) == 0 && ::setgid(id) == 0 && ::setuid(id) == 0; }

// Runs `act` in a child as user `id`: true when it returned true.
bool as_user(uid_t id, const std::function<bool()>& act) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(become(id) && act() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

uid_t owner_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// Another user plants a name in a work directory shared like /tmp: the run
// neither follows, opens, truncates nor removes it, stops with the message of
// its pass, and leaves no file of its own.
TEST(SharedWorkDirectory, NamesPlantedByAnotherUser) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as a second user";
  uid_t other = unused_id(54321);
  ASSERT_NE(other, 0u);
  enum class Plant { link_to_secret, dangling_link, file_0666, fifo, directory };
  struct Case {
    const char* what;
    const char* name;
    Plant plant;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"link at the header work file", "rcphdr.$$$", Plant::link_to_secret, {}},
      {"link at a pass-1 track file", "track01.1$$", Plant::link_to_secret, {}},
      {"link at a -rn track file", "track02.3$$", Plant::link_to_secret, {"-rn"}},
      {"link at a pass-4 track file", "track18.4$$", Plant::link_to_secret, {}},
      {"dangling link", "track03.2$$", Plant::dangling_link, {}},
      {"0666 file of the other user", "rcphdr.$$$", Plant::file_0666, {}},
      {"0666 file of the other user, pass 3", "track05.3$$", Plant::file_0666, {}},
      {"FIFO at the header work file", "rcphdr.$$$", Plant::fifo, {}},
      {"FIFO at a pass-2 track file", "track07.2$$", Plant::fifo, {}},
      {"directory", "track01.1$$", Plant::directory, {}},
  };
  const Bytes song = song_of(18, 5, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt::TempDir dir, shared, mine;
    ASSERT_EQ(::chmod(shared.path.c_str(), 01777), 0);
    std::string secret = mine / "secret";
    zt::write_file(secret, SECRET);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(mine.path.c_str(), 0755), 0);
    zt::write_file(dir / "SONG.RCP", song);
    std::string planted = shared / c.name;
    ASSERT_TRUE(as_user(other, [&] {
      switch (c.plant) {
        case Plant::link_to_secret: return ::symlink(secret.c_str(), planted.c_str()) == 0;
        case Plant::dangling_link: return ::symlink((mine / "made").c_str(), planted.c_str()) == 0;
        case Plant::file_0666: {
          int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
          bool ok = fd >= 0 && ::write(fd, "theirs", 6) == 6 && ::fchmod(fd, 0666) == 0;
          if (fd >= 0) ::close(fd);
          return ok;
        }
        case Plant::fifo: return ::mkfifo(planted.c_str(), 0666) == 0;
        case Plant::directory: return ::mkdir(planted.c_str(), 0777) == 0;
      }
      return false;
    }));
    mode_t planted_mode = mode_of(planted);
    std::vector<std::string> args = c.options;
    args.push_back(dir / "SONG");
    args.push_back(dir / "OUT");
    zt::Child child = zt::start_binary(args, shared.path);
    zt::RunResult r = zt::finish_binary_within(child, 20);
    EXPECT_EQ(r.status, 1) << "(-2: still waiting after 20 s)";
    EXPECT_EQ(r.err, cannot_create_tmp());
    EXPECT_EQ(shared.files(), std::vector<std::string>{c.name}) << "the planted name alone is left";
    EXPECT_EQ(mode_of(planted), planted_mode);
    EXPECT_EQ(owner_of(planted), other);
    EXPECT_EQ(zt::read_file(secret), SECRET);
    EXPECT_FALSE(zt::file_exists(mine / "made"));
    if (c.plant == Plant::file_0666) {
      EXPECT_EQ(zt::read_file(planted), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
    }
    EXPECT_EQ(dir.files(), std::vector<std::string>{"SONG.RCP"});
  }
}

// Another user can neither make a run wait nor take its lock: a lock held on
// the shared directory itself, and a runtime directory of theirs named in the
// environment, change nothing.
TEST(SharedWorkDirectory, AnotherUserCannotBlockTheRun) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as a second user";
  uid_t other = unused_id(54321);
  zt::TempDir dir, shared, theirs;
  ASSERT_EQ(::chmod(shared.path.c_str(), 01777), 0);
  ASSERT_EQ(::chown(theirs.path.c_str(), other, other), 0);
  ASSERT_EQ(::chmod(theirs.path.c_str(), 0777), 0);
  const Bytes song = song_of(18, 6, 20);
  zt::write_file(dir / "SONG.RCP", song);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    int d = -1;
    bool ok = become(other) && (d = ::open(shared.path.c_str(), O_RDONLY | O_DIRECTORY)) >= 0 && ::flock(d, LOCK_EX) == 0;
    char c = ok ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(c, 'y');
  zt::Child run = zt::start_binary_as({dir / "SONG", dir / "OUT"}, shared.path, {}, [&] {
    return ::setenv("XDG_RUNTIME_DIR", theirs.path.c_str(), 1) == 0;
  });
  zt::RunResult r = zt::finish_binary_within(run, 30);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(r.status, 0) << r.err << " (-2: still waiting after 30 s)";
  EXPECT_EQ(zt::read_file(dir / "OUT.RCP"), converted(song, {}));
  EXPECT_TRUE(shared.files().empty());
  EXPECT_TRUE(theirs.files().empty()) << "nothing of the run in the other user's directory";
}

// An unprivileged user's runs on a work directory it can write but not read
// (mode 0333) still take turns; and a read-only directory holding a writable
// output stops the run with the output as it was.
TEST(SharedWorkDirectory, UnprivilegedRuns) {
  if (!is_root()) GTEST_SKIP() << "needs root to run as an unprivileged user";
  uid_t user = unused_id(55321);
  zt::TempDir dir, work, runtime;
  for (const std::string& d : {dir.path, work.path, runtime.path}) ASSERT_EQ(::chown(d.c_str(), user, user), 0);
  ASSERT_EQ(::chmod(work.path.c_str(), 0333), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  auto as_them = [&] { return become(user) && ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1) == 0; };
  const Bytes a = song_of(36, 21, 400), b = song_of(36, 22, 400);
  zt::write_file(dir / "A.RCP", a);
  zt::write_file(dir / "B.RCP", b);
  for (int round = 0; round < 2; ++round) {
    zt::Child ra = zt::start_binary_as({"-t480", dir / "A", dir / "A2"}, work.path, {}, as_them);
    zt::Child rb = zt::start_binary_as({"-t480", dir / "B", dir / "B2"}, work.path, {}, as_them);
    zt::RunResult xa = zt::finish_binary_within(ra, 60), xb = zt::finish_binary_within(rb, 60);
    EXPECT_EQ(xa.status, 0) << xa.err;
    EXPECT_EQ(xb.status, 0) << xb.err;
  }
  EXPECT_EQ(zt::read_file(dir / "A2.RCP"), converted(a, {"-t480"}));
  EXPECT_EQ(zt::read_file(dir / "B2.RCP"), converted(b, {"-t480"}));
  ASSERT_EQ(::chmod(work.path.c_str(), 0700), 0);
  EXPECT_TRUE(work.files().empty());
  EXPECT_TRUE(runtime.files().empty()) << "the lock file goes with the lock";

  // Read-only directory, writable output, in place and under a size limit.
  zt::write_file(dir / "C.RCP", a);
  zt::write_file(dir / "OUT.RCP", OLD);
  for (const std::string& f : {dir / "C.RCP", dir / "OUT.RCP"}) {
    ASSERT_EQ(::chown(f.c_str(), user, user), 0);
    ASSERT_EQ(::chmod(f.c_str(), 0644), 0);
  }
  ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(work.path.c_str(), 0333), 0);
  zt::Child out = zt::start_binary_as({dir / "C", dir / "OUT"}, work.path, {}, as_them);
  zt::RunResult ro = zt::finish_binary_within(out, 60);
  zt::Child in_place = zt::start_binary_as({dir / "C", dir / "C"}, work.path, {}, [&] {
    struct rlimit limit = {100000, 100000};
    return as_them() && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  zt::RunResult ri = zt::finish_binary_within(in_place, 60);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(work.path.c_str(), 0700), 0);
  EXPECT_EQ(ro.status, 1);
  EXPECT_EQ(ro.err, cannot_create(dir / "OUT.RCP"));
  EXPECT_EQ(zt::read_file(dir / "OUT.RCP"), OLD);
  EXPECT_EQ(ri.status, 1);
  EXPECT_EQ(ri.err, cannot_create(dir / "C.RCP"));
  EXPECT_EQ(zt::read_file(dir / "C.RCP"), a);
  EXPECT_TRUE(work.files().empty());
}

// A file of this user at a work-file name, left by a killed run, is removed
// and made anew while the run holds the lock; when the lock cannot be had the
// run stops before pass 1, and the file (which may be another run's) stays.
TEST(SharedWorkDirectory, StaleWorkFilesGoOnlyUnderTheLock) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "without the lock");
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", song_of(18, 10, 20));
    zt::write_file(tmp / "track04.1$$", OLD);
    if (!locked) zanto::fault_arm("open", 1, ".lock");
    zt::RunResult r = zt::run_in_process({dir / "SONG", dir / "OUT"}, tmp.path);
    bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_EQ(fired, !locked);
    EXPECT_EQ(r.status, locked ? 0 : 1) << r.err;
    EXPECT_EQ(r.err, locked ? "" : zt::sjis("\nロックファイルが作成できません\n"));
    EXPECT_EQ(r.out.find("pass1") == std::string::npos, !locked);
    EXPECT_EQ(tmp.files(), locked ? std::vector<std::string>{} : std::vector<std::string>{"track04.1$$"});
    if (!locked) {
      EXPECT_EQ(zt::read_file(tmp / "track04.1$$"), OLD);
    }
  }
}

// Outputs that are not regular files are refused, without waiting, and left
// as they are; links to regular or missing files are written through; names
// at the file-name limit get a temporary that fits.
TEST(Output, WhatTheNameLeadsTo) {
  const Bytes song = song_of(18, 7, 20);
  const Bytes expected = converted(song, {});
  enum class Setup { fifo, link_to_device, directory, link_to_fifo, link_to_file, dangling_link, long_new, long_old };
  struct Case {
    const char* what;
    Setup setup;
    bool refused;
  };
  const Case cases[] = {
      {"FIFO", Setup::fifo, true},
      {"link to a device", Setup::link_to_device, true},
      {"directory", Setup::directory, true},
      {"link to a FIFO", Setup::link_to_fifo, true},
      {"link to a regular file", Setup::link_to_file, false},
      {"link to a missing file", Setup::dangling_link, false},
      {"name of 250 bytes, new", Setup::long_new, false},
      {"name of 250 bytes, replaced", Setup::long_old, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", song);
    std::string out = dir / "OUT.RCP";
    std::string target = dir / "target.bin";
    switch (c.setup) {
      case Setup::fifo: ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0); break;
      case Setup::link_to_device: ASSERT_EQ(::symlink("/dev/null", out.c_str()), 0); break;
      case Setup::directory: ASSERT_EQ(::mkdir(out.c_str(), 0755), 0); break;
      case Setup::link_to_fifo:
        ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        ASSERT_EQ(::symlink("target.bin", out.c_str()), 0);
        break;
      case Setup::link_to_file:
        zt::write_file(target, OLD);
        ASSERT_EQ(::symlink("target.bin", out.c_str()), 0);
        break;
      case Setup::dangling_link: ASSERT_EQ(::symlink("target.bin", out.c_str()), 0); break;
      case Setup::long_new:
      case Setup::long_old:
        out = dir / (std::string(246, 'n') + ".RCP");
        if (c.setup == Setup::long_old) zt::write_file(out, OLD);
        break;
    }
    mode_t before = mode_of(out);
    std::string name = out.substr(0, out.size() - 4);
    zt::Child child = zt::start_binary({dir / "SONG", name}, tmp.path);
    zt::RunResult r = zt::finish_binary_within(child, 20);
    EXPECT_TRUE(tmp.files().empty());
    if (c.refused) {
      EXPECT_EQ(r.status, 1) << "(-2: still waiting after 20 s)";
      EXPECT_EQ(r.err, cannot_create(out));
      EXPECT_EQ(mode_of(out), before);
      EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    bool linked = c.setup == Setup::link_to_file || c.setup == Setup::dangling_link;
    EXPECT_EQ(zt::read_file(linked ? target : out), expected);
    if (linked) {
      EXPECT_TRUE(S_ISLNK(mode_of(out)));
    }
    if (c.setup == Setup::long_new || c.setup == Setup::dangling_link) {
      mode_t mask = ::umask(0);
      ::umask(mask);
      EXPECT_EQ(mode_of(linked ? target : out) & 07777, 0666 & ~mask) << "the permission of a new file";
    }
    EXPECT_EQ(dir.files().size(), linked ? 3u : 2u) << "no temporary left";
  }
}

// An input that is not a regular file is refused at once with the message
// for an input that cannot be read.
// A run stopped at the sync of its output (its song complete in a
// temporary) while a second run replaces the same output: the second takes
// the first's temporary for a live run's, as its lock says, and leaves it;
// the first, let go on, puts its song in place. Where the temporary has a
// name from its making (a build without unnamed files), it is seen there.
TEST(Output, AStoppedRunsTemporaryIsNotTakenForADeadRunsOne) {
  const Bytes first = song_of(18, 41, 20), second = song_of(18, 42, 20);
  zt::TempDir dir, tmp1, tmp2;
  zt::write_file(dir / "A.RCP", first);
  zt::write_file(dir / "B.RCP", second);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The output's data sync, the first in its folder (where it is made unnamed).
    zanto::fault_arm_signal("fsync", 1, SIGSTOP, dir.path.substr(0, dir.path.size() - 1));
    ::_exit(zt::run_in_process({dir / "A.RCP", dir / "OUT.RCP"}, tmp1.path).status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::vector<std::string> stopped = dir.files();
#if defined(ZANTO_NO_UNNAMED_FILES)
  ASSERT_EQ(stopped.size(), 3u);
  EXPECT_EQ(stopped[2].rfind("OUT.RCP.zanto-", 0), 0u) << stopped[2];
#endif
  const zt::RunResult r = zt::run_in_process({dir / "B.RCP", dir / "OUT.RCP"}, tmp2.path);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = stopped;
  expected.push_back("OUT.RCP");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.files(), expected);
  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(zt::read_file(dir / "OUT.RCP"), converted(first, {}));
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"A.RCP", "B.RCP", "OUT.RCP"}));
}

TEST(Input, NotARegularFile) {
  zt::TempDir dir, tmp;
  ASSERT_EQ(::mkfifo((dir / "FIFO.RCP").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "ZERO.RCP").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "DIR.RCP").c_str(), 0755), 0);
  for (const char* name : {"FIFO", "ZERO", "DIR"}) {
    SCOPED_TRACE(name);
    zt::Child child = zt::start_binary({dir / name, dir / "OUT"}, tmp.path);
    zt::RunResult r = zt::finish_binary_within(child, 20);
    EXPECT_EQ(r.status, 1) << "(-2: still waiting after 20 s)";
    EXPECT_EQ(r.err, cannot_read(dir / (std::string(name) + ".RCP")));
    EXPECT_FALSE(zt::file_exists(dir / "OUT.RCP"));
  }
}

// Waits until the work directory holds files of the run; false after 10 s.
bool wait_for_work_files(const zt::TempDir& tmp) {
  for (int i = 0; i < 2000; ++i) {
    if (tmp.files().size() >= 3) return true;
    ::usleep(5000);
  }
  return false;
}

// SIGINT, SIGTERM and SIGHUP end the run with 128 + the signal's number and
// remove its files; the input and an existing output stay as they were.
TEST(Signals, EndingSignalsRemoveTheRunsFiles) {
  const Bytes song = song_of(36, 8, 3000);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool in_place : {false, true}) {
      SCOPED_TRACE(std::to_string(sig) + (in_place ? " in place" : " over an existing output"));
      zt::TempDir dir, tmp;
      zt::write_file(dir / "SONG.RCP", song);
      if (!in_place) zt::write_file(dir / "OUT.RCP", OLD);
      zt::Child child = zt::start_binary({"-t480", dir / "SONG", dir / (in_place ? "SONG" : "OUT")}, tmp.path);
      bool working = wait_for_work_files(tmp);
      ::kill(child.pid, sig);
      zt::RunResult r = zt::finish_binary_within(child, 20);
      ASSERT_TRUE(working) << r.err;
      EXPECT_EQ(r.status, 128 + sig) << r.err;
      EXPECT_EQ(tmp.files(), std::vector<std::string>{});
      EXPECT_EQ(zt::read_file(dir / "SONG.RCP"), song);
      if (!in_place) {
        EXPECT_EQ(zt::read_file(dir / "OUT.RCP"), OLD);
      }
      EXPECT_EQ(dir.files().size(), in_place ? 1u : 2u) << "no temporary left";
    }
  }
}

// A file-size limit is a failed write with its message (not death by
// SIGXFSZ); a closed standard output does not stop the conversion.
TEST(Signals, SizeLimitAndClosedConsole) {
  const Bytes song = song_of(18, 9, 200);
  struct Case {
    const char* what;
    long limit;  // bytes; 0: no limit, standard output a pipe nobody reads
  };
  for (const Case& c : {Case{"work file", 1000}, Case{"output", 5000}, Case{"closed console", 0}}) {
    SCOPED_TRACE(c.what);
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", song);
    zt::write_file(dir / "OUT.RCP", OLD);
    zt::Child child = zt::start_binary_as({dir / "SONG", dir / "OUT"}, tmp.path, {}, [&] {
      if (c.limit > 0) {
        struct rlimit limit = {static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      }
      int p[2];
      if (::pipe(p) != 0 || ::dup2(p[1], 1) < 0) return false;
      ::close(p[0]);
      ::close(p[1]);
      return true;
    });
    zt::RunResult r = zt::finish_binary_within(child, 30);
    EXPECT_TRUE(tmp.files().empty());
    if (c.limit == 0) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(zt::read_file(dir / "OUT.RCP"), converted(song, {}));
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.limit < 1414 ? cannot_create_tmp() : cannot_create(dir / "OUT.RCP"));
    EXPECT_EQ(zt::read_file(dir / "OUT.RCP"), OLD);
    EXPECT_EQ(dir.files().size(), 2u);
  }
}

}  // namespace
