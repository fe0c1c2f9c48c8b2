// Shared folders and unlucky moments, as a hostile second user and bad timing
// would have them: links planted at the output's name in sticky directories,
// a lock that cannot be had, signals at each step after the song is in place
// and during the wait for the lock, the group of a replaced output, and TMP
// naming a directory. Cases that need other users run only as root, which
// switches a child to unused numeric ids; the moments are made exact by the
// fault seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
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

std::string cannot_create(const std::string& name) { return zt::sjis("\nファイル " + name + " が作成できません\n"); }
std::string lock_message() { return zt::sjis("\nロックファイルが作成できません\n"); }

Bytes a_song(uint32_t seed) {
  zt::SongGenOptions o;
  o.seed = seed;
  o.tracks = 18;
  o.events_per_track = 30;
  return zt::generate_song(o);
}

// The song as a clean run in fresh directories converts it.
Bytes converted(const Bytes& song) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", song);
  zt::RunResult r = zt::run_binary({dir / "SONG", dir / "OUT"}, tmp.path);
  EXPECT_EQ(r.status, 0) << r.err;
  return zt::read_file(dir / "OUT.RCP");
}

bool is_root() { return ::geteuid() == 0; }

// A user and group id that no account has, at or after `from`.
uid_t unused_id(uid_t from) {
  for (uid_t id = from; id < from + 5000; ++id) {
    if (!::getpwuid(id) && !::getgrgid(static_cast<gid_t>(id))) return id;
  }
  return 0;
}

// This process becomes user `id` of group `id`, also in the groups `extra`.
bool become(uid_t id, const std::vector<gid_t>& extra = {}) {
  return ::setgroups(extra.size(), extra.data()) == 0 && ::setgid(id) == 0 && ::setuid(id) == 0;
}

// Runs `act` in a child as user `id`: true when it returned true.
bool as_user(uid_t id, const std::function<bool()>& act) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(become(id) && act() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct stat status_of(const std::string& path) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool own(const std::string& path, uid_t user, mode_t mode) {
  return ::chown(path.c_str(), user, user) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// A symbolic link at the output's name is followed only as the kernel's
// protected_symlinks rule would: in a sticky directory others may write, a
// link of the user or of the directory's owner; anyone else's is refused and
// left alone. Elsewhere links are written through.
TEST(SharedFolders, OutputLinksInStickyDirectories) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as other users";
  const uid_t user = unused_id(56101), other = unused_id(user + 1), owner = unused_id(other + 1);
  ASSERT_NE(owner, 0u);
  enum class Who { other, owner, user, root };
  struct Case {
    const char* what;
    Who planted_by;
    mode_t dir_mode;       // of the directory the link is in
    bool through_second;   // the link leads to a link of `other` in a second sticky directory
    bool followed;
  };
  const Case cases[] = {
      {"another user's link in a sticky shared directory", Who::other, 01777, false, false},
      {"the directory owner's link there", Who::owner, 01777, false, true},
      {"the user's own link there", Who::user, 01777, false, true},
      {"another user's link in a sticky directory of the group", Who::other, 01770, false, false},
      {"the user's link leading on to another user's link", Who::user, 01777, true, false},
      {"another user's link in a shared directory without the sticky bit", Who::other, 0777, false, true},
      {"a link of root's in a directory of the user's own", Who::root, 0755, false, true},
  };
  const Bytes song = a_song(31), expected = converted(song);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt::TempDir mine, shared, second, tmp, runtime;
    ASSERT_TRUE(own(mine.path, user, 0755) && own(tmp.path, user, 0700) && own(runtime.path, user, 0700));
    ASSERT_EQ(::chown(shared.path.c_str(), c.dir_mode == 0755 ? user : owner, other), 0);
    ASSERT_EQ(::chmod(shared.path.c_str(), c.dir_mode), 0);
    ASSERT_TRUE(own(second.path, owner, 01777));
    const std::string target = mine / "target.RCP", link = shared / "OUT.RCP", next = second / "next.RCP";
    zt::write_file(target, OLD);
    zt::write_file(mine / "SONG.RCP", song);
    ASSERT_TRUE(own(target, user, 0600) && own(mine / "SONG.RCP", user, 0644));
    const std::string link_to = c.through_second ? next : target;
    if (c.through_second) {
      ASSERT_TRUE(as_user(other, [&] { return ::symlink(target.c_str(), next.c_str()) == 0; }));
    }
    auto plant = [&] { return ::symlink(link_to.c_str(), link.c_str()) == 0; };
    switch (c.planted_by) {
      case Who::other: ASSERT_TRUE(as_user(other, plant)); break;
      case Who::owner: ASSERT_TRUE(as_user(owner, plant)); break;
      case Who::user: ASSERT_TRUE(as_user(user, plant)); break;
      case Who::root: ASSERT_TRUE(plant()); break;
    }
    const uid_t link_owner = status_of(link).st_uid;
    zt::Child child = zt::start_binary_as({mine / "SONG", shared / "OUT"}, tmp.path, {}, [&] {
      return become(user) && ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1) == 0;
    });
    zt::RunResult r = zt::finish_binary_within(child, 30);
    EXPECT_TRUE(S_ISLNK(status_of(link).st_mode)) << "the link itself is never replaced";
    EXPECT_EQ(status_of(link).st_uid, link_owner);
    EXPECT_EQ(shared.files(), std::vector<std::string>{"OUT.RCP"}) << "nothing else in the shared directory";
    EXPECT_EQ(mine.files(), (std::vector<std::string>{"SONG.RCP", "target.RCP"}));
    EXPECT_TRUE(tmp.files().empty());
    if (c.followed) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(zt::read_file(target), expected);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, cannot_create(link));
      EXPECT_EQ(r.out.find("Convert end"), std::string::npos);
      EXPECT_EQ(zt::read_file(target), OLD);
      EXPECT_EQ(status_of(target).st_mode & 07777, 0600u);
    }
  }
}

// No private directory for the lock, or no lock file: the run stops before
// pass 1 with the lock message and status 1, and touches nothing. A private
// TMP, or a home, is a place for the lock again.
TEST(SharedFolders, TheLockFailsClosed) {
  struct Case {
    const char* what;
    bool as_other_user;      // /tmp/zanto-UID taken by another user, no XDG_RUNTIME_DIR, no HOME
    mode_t work_mode;        // of the work directory
    bool with_home;          // HOME names a directory of the user's
    const char* fault;         // in-process cases: the seam fails this call on the lock file once
    bool runs;
  };
  const Case cases[] = {
      {"/tmp/zanto-UID taken, no home, shared TMP", true, 01777, false, zanto::FAULT_ALLOC, false},
      {"/tmp/zanto-UID taken, no home, private TMP", true, 0700, false, zanto::FAULT_ALLOC, true},
      {"/tmp/zanto-UID taken, HOME set", true, 01777, true, zanto::FAULT_ALLOC, true},
      {"the lock file cannot be made", false, 0700, false, "open", false},
      {"the lock cannot be taken", false, 0700, false, "flock", false},
  };
  const Bytes song = a_song(32), expected = converted(song);
  const uid_t user = unused_id(56201), other = unused_id(user + 1);
  const std::string taken = "/tmp/zanto-" + std::to_string(user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_other_user && !is_root()) continue;
    zt::TempDir dir, work, home;
    zt::write_file(dir / "SONG.RCP", song);
    zt::RunResult r;
    if (c.as_other_user) {
      ::rmdir(taken.c_str());
      ASSERT_TRUE(as_user(other, [&] { return ::mkdir(taken.c_str(), 0755) == 0; }));
      ASSERT_TRUE(own(dir.path, user, 0755) && own(home.path, user, 0755) && own(work.path, user, c.work_mode));
      if (c.work_mode & S_ISVTX) {
        ASSERT_EQ(::chown(work.path.c_str(), 0, 0), 0);
      }
      zt::Child child = zt::start_binary_as({dir / "SONG", dir / "OUT"}, work.path, {}, [&] {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("HOME");
        return become(user) && (!c.with_home || ::setenv("HOME", home.path.c_str(), 1) == 0);
      });
      r = zt::finish_binary_within(child, 30);
      EXPECT_TRUE(S_ISDIR(status_of(taken).st_mode));
      EXPECT_EQ(status_of(taken).st_uid, other) << "the other user's directory is left as it was";
      ::rmdir(taken.c_str());
      if (c.with_home) {
        EXPECT_EQ(home.files(), std::vector<std::string>{".zanto"});
        EXPECT_EQ(names_in(home / ".zanto"), std::vector<std::string>{}) << "the lock file went with the lock";
      }
    } else {
      zanto::fault_arm(c.fault, 1, ".lock");
      r = zt::run_in_process({dir / "SONG", dir / "OUT"}, work.path);
      EXPECT_TRUE(zanto::fault_fired());
      zanto::fault_disarm();
    }
    EXPECT_TRUE(work.files().empty());
    if (c.runs) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(zt::read_file(dir / "OUT.RCP"), expected);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, lock_message());
      EXPECT_EQ(r.out.find("pass1"), std::string::npos) << "stopped before pass 1";
      EXPECT_EQ(dir.files(), std::vector<std::string>{"SONG.RCP"});
    }
  }
}

// The program's entry in a child process, with `arm` run there first (to set
// the seam up); a child that a signal's handler ended answers only its status.
zt::RunResult run_in_child(const std::vector<std::string>& args, const std::string& tmp,
                           const std::function<void()>& arm) {
  zt::TempDir logs;
  pid_t pid = ::fork();
  if (pid == 0) {
    arm();
    zt::RunResult r = zt::run_in_process(args, tmp);
    zt::write_file(logs / "out", Bytes(r.out.begin(), r.out.end()));
    zt::write_file(logs / "err", Bytes(r.err.begin(), r.err.end()));
    ::_exit(r.status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  zt::RunResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
  for (auto [name, text] : {std::pair{"out", &r.out}, std::pair{"err", &r.err}}) {
    if (zt::file_exists(logs / name)) {
      Bytes b = zt::read_file(logs / name);
      text->assign(b.begin(), b.end());
    }
  }
  return r;
}

// The path of the lock file of work directory `work` in lock directory `where`.
std::string lock_file(const std::string& where, const std::string& work) {
  struct stat st;
  ::stat(work.c_str(), &st);
  char name[64];
  std::snprintf(name, sizeof name, "work-%llx-%llx.lock", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return where + name;
}

// A signal at each step after the song has taken its place changes nothing:
// status 0, "Convert end", the new song, no file left. One before that ends
// the run with the old output kept; one during the wait for the lock leaves
// no lock file, and never removes one that another run holds.
TEST(SharedFolders, SignalsAtTheEndAndDuringTheWait) {
  enum class Output { fresh, existing, in_place };
  struct Case {
    const char* what;
    const char* at;
    long nth;          // of the calls `at` on files whose path holds `path`
    const char* path;
    int sig;
    Output output;
    bool held_by_another;  // another run holds the lock file while this one waits
    bool done;             // the run ends with status 0 and the new song
  };
  const Case cases[] = {
      {"SIGTERM at the rename, new output", "linkat rename", 1, "", SIGTERM, Output::fresh, false, true},
      {"SIGINT at the rename over an existing output", "linkat rename", 1, "", SIGINT, Output::existing, false, true},
      {"SIGHUP at the rename, in place", "linkat rename", 1, "", SIGHUP, Output::in_place, false, true},
      // The output's data sync is the first, the folder's the second.
      {"SIGTERM at the directory sync", "fsync", 2, "", SIGTERM, Output::existing, false, true},
      {"SIGTERM at the unlock", "unlink", 1, ".lock", SIGTERM, Output::existing, false, true},
      {"SIGINT at the unlock, in place", "unlink", 1, ".lock", SIGINT, Output::in_place, false, true},
      {"SIGTERM at the data sync, before the rename", "fsync", 1, "", SIGTERM, Output::existing, false, false},
      {"SIGTERM during the lock wait", "flock", 1, "", SIGTERM, Output::existing, false, false},
      {"SIGINT during the lock wait, another run holding it", "flock", 1, "", SIGINT, Output::fresh, true, false},
  };
  const Bytes song = a_song(33), expected = converted(song);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt::TempDir dir, tmp, runtime;
    zt::write_file(dir / "SONG.RCP", song);
    if (c.output == Output::existing) zt::write_file(dir / "OUT.RCP", OLD);
    const bool in_place = c.output == Output::in_place;
    const std::string out = dir / (in_place ? "SONG.RCP" : "OUT.RCP");
    const std::string lock = lock_file(runtime.path, tmp.path);
    int holder = -1;
    if (c.held_by_another) {
      holder = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
      ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    zt::RunResult r = run_in_child({dir / "SONG", dir / (in_place ? "SONG" : "OUT")}, tmp.path, [&] {
      ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
      zanto::fault_arm_signal(c.at, c.nth, c.sig, c.path);
    });
    EXPECT_TRUE(tmp.files().empty());
    if (c.held_by_another) {
      EXPECT_EQ(runtime.files(), std::vector<std::string>{lock.substr(runtime.path.size())})
          << "the lock file another run holds stays";
      ::unlink(lock.c_str());
      ::close(holder);
    }
    EXPECT_TRUE(runtime.files().empty()) << "no lock file left";
    if (c.done) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("\nConvert end"), std::string::npos);
      EXPECT_EQ(zt::read_file(out), expected);
    } else {
      EXPECT_EQ(r.status, 128 + c.sig);
      EXPECT_EQ(zt::read_file(dir / "SONG.RCP"), song);
      if (c.output == Output::existing) {
        EXPECT_EQ(zt::read_file(out), OLD);
      }
    }
    const size_t files = c.output == Output::in_place ? 1 : c.output == Output::existing || c.done ? 2 : 1;
    EXPECT_EQ(dir.files().size(), files) << "no temporary left";
  }
}

// A replaced output keeps its group where the user is in it; where not, the
// new file grants nobody what the old one granted its group alone. Set-id
// bits are never carried onto the new song. The folder form's --overwrite
// follows the same rule.
TEST(SharedFolders, GroupOfAReplacedOutput) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as a second user";
  const uid_t user = unused_id(56301);
  const gid_t member = unused_id(user + 1), stranger = unused_id(member + 1);
  ASSERT_NE(stranger, 0u);
  struct Case {
    const char* what;
    gid_t group;
    mode_t before;
    gid_t group_after;
    mode_t after;
    bool by_root = false;  // root writes without the kernel clearing set-id bits
  };
  const Case cases[] = {
      {"0640 of a group of the user's", member, 0640, member, 0640},
      {"0664 of a group of the user's", member, 0664, member, 0664},
      {"0640 of a group the user is not in", stranger, 0640, user, 0600},
      {"0664 of a group the user is not in", stranger, 0664, user, 0644},
      {"0604 of a group the user is not in", stranger, 0604, user, 0604},
      {"4711 of a group of the user's", member, 04711, member, 0711},
      {"2750 of a group the user is not in", stranger, 02750, user, 0700},
      {"6755 replaced by root", stranger, 06755, stranger, 0755, true},
  };
  const Bytes song = a_song(34), expected = converted(song);
  for (const Case& c : cases) {
   for (bool folder_form : {false, true}) {
    SCOPED_TRACE(std::string(c.what) + (folder_form ? ", the folder form" : ""));
    zt::TempDir dir, tmp, runtime;
    ASSERT_TRUE(own(dir.path, user, 0755) && own(tmp.path, user, 0700) && own(runtime.path, user, 0700));
    zt::write_file(dir / "SONG.RCP", song);
    const std::string out = dir / (folder_form ? "out/SONG.RCP" : "OUT.RCP");
    if (folder_form) {
      ASSERT_TRUE(::mkdir((dir / "out").c_str(), 0755) == 0 && own(dir / "out", user, 0755));
    }
    zt::write_file(out, OLD);
    ASSERT_EQ(::chown(out.c_str(), user, c.group), 0);
    ASSERT_EQ(::chmod(out.c_str(), c.before), 0);
    const std::vector<std::string> args = folder_form
        ? std::vector<std::string>{"--out-dir", dir / "out", "--overwrite", dir / "SONG.RCP"}
        : std::vector<std::string>{dir / "SONG", dir / "OUT"};
    zt::Child child = zt::start_binary_as(args, tmp.path, {}, [&] {
      return (c.by_root || become(user, {member})) && ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1) == 0;
    });
    zt::RunResult r = zt::finish_binary_within(child, 30);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(zt::read_file(out), expected);
    struct stat st = status_of(out);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_gid, c.group_after);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_EQ(dir.files().size(), 2u);
    if (folder_form) {
      EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"SONG.RCP"});
    }
   }
  }
}

// A temporary that a killed run left beside the output (a SIGKILL cannot be
// caught) is removed by the next replacement of that output; a live run's
// (its lock held), another user's and a name of another pattern stay.
TEST(SharedFolders, TemporariesOfKilledRunsGo) {
  struct Case {
    const char* name;
    bool stays;
  };
  for (bool folder_form : {false, true}) {
    SCOPED_TRACE(folder_form ? "the folder form" : "the single form");
    zt::TempDir dir, tmp, songs;
    zt::write_file(dir / "SONG.RCP", a_song(36));
    zt::write_file(songs / "OUT.RCP", a_song(36));
    zt::write_file(dir / "OUT.RCP", OLD);
    std::vector<Case> cases = {
        {"OUT.RCP.zanto-dead01", false},
        {"OUT.RCP.zanto-live01", true},
        {"OUT.RCP.zanto-DEAD01", true},
        {"OUT.RCP.zanto-dead1", true},
    };
    // The folder form cleans its output folder once, of any song's.
    if (folder_form) cases.push_back({"OTHER.R36.zanto-dead02", false});
    if (is_root()) cases.push_back({"OUT.RCP.zanto-their1", true});
    for (const Case& c : cases) zt::write_file(dir / c.name, OLD);
    int live = ::open((dir / "OUT.RCP.zanto-live01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    if (is_root()) {
      ASSERT_EQ(::chown((dir / "OUT.RCP.zanto-their1").c_str(), unused_id(56401), 0), 0);
    }
    zt::RunResult r = folder_form ? zt::run_in_process({"--out-dir", dir.path, "--overwrite", songs / "OUT.RCP"}, "")
                                  : zt::run_in_process({dir / "SONG", dir / "OUT"}, tmp.path);
    ::close(live);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Case& c : cases) {
      EXPECT_EQ(zt::file_exists(dir / c.name), c.stays) << c.name;
    }
  }
}

// The folder form's temporary is a live run's while the run lasts: a single
// run replacing the same output meanwhile (and so removing what dead runs
// left there) leaves it, and the folder run, stopped at its sync, names its
// song when it goes on.
TEST(SharedFolders, FolderRunsTemporaryIsLockedWhileItLasts) {
  zt::TempDir dir, tmp;
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  const Bytes first = a_song(37), second = a_song(38);
  zt::write_file(dir / "in/SONG.RCP", first);
  zt::write_file(dir / "SECOND.RCP", second);
  zt::write_file(dir / "out/SONG.RCP", OLD);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The data sync: one of the file system, on the output's handle in out.
    zanto::fault_arm_signal("syncfs fsync", 1, SIGSTOP, dir / "out");
    zt::RunResult r = zt::run_in_process({"--out-dir", dir / "out", "--overwrite", dir / "in"}, "");
    ::_exit(r.status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the folder run did not reach its sync";
  zt::RunResult single = zt::run_binary({dir / "SECOND", dir / "out/SONG"}, tmp.path);
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(zt::read_file(dir / "out/SONG.RCP"), converted(second));
  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(zt::read_file(dir / "out/SONG.RCP"), converted(first)) << "the folder run's song, named last";
  EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"SONG.RCP"}) << "no temporary left";
}

// TMP that names a directory is that directory, with or without its final
// separator; a prefix that is not a directory is joined to the names.
TEST(SharedFolders, TmpNamingADirectory) {
  zt::TempDir dir, parent;
  ASSERT_EQ(::mkdir((parent / "work").c_str(), 0700), 0);
  zt::write_file(dir / "SONG.RCP", a_song(35));
  struct Case {
    const char* what;
    std::string tmp;
    std::string header;  // where the header work file is made
  };
  const Case cases[] = {
      {"a directory with its separator", parent / "work/", parent / "work/rcphdr.$$$"},
      {"a directory without one", parent / "work", parent / "work/rcphdr.$$$"},
      {"a prefix that is not a directory", parent / "pre", parent / "prercphdr.$$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zanto::fault_record_start();
    zt::RunResult r = zt::run_in_process({dir / "SONG", dir / "OUT"}, c.tmp);
    std::vector<std::string> created;  // where it is opened: made, then opened again to be read
    for (const zanto::FaultRecord& call : zanto::fault_recorded()) {
      if (call.call == "open" && call.path.find("rcphdr") != std::string::npos &&
          std::find(created.begin(), created.end(), call.path) == created.end()) {
        created.push_back(call.path);
      }
    }
    zanto::fault_disarm();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(created, std::vector<std::string>{c.header});
    EXPECT_EQ(parent.files(), std::vector<std::string>{"work"}) << "nothing joined to the directory's name";
    EXPECT_TRUE(names_in(parent / "work").empty());
  }
}

}  // namespace

namespace {

// The folder form in a sticky shared directory: the folders it writes in
// below --out-dir are made and opened without following a link, and one of
// another user's, or one that others may write, is refused (its songs fail,
// the rest convert); --out-dir itself follows a link only as the single form
// follows one at an output's name.
TEST(SharedFolders, FolderFormInASharedDirectory) {
  if (!is_root()) GTEST_SKIP() << "needs root to act as other users";
  const uid_t user = unused_id(56501), other = unused_id(user + 1);
  ASSERT_NE(other, 0u);
  struct Case {
    const char* what;
    uid_t planter;                  // who plants, in the shared directory S, before the run
    std::function<bool(const std::string& shared, const std::string& keep, const std::string& mine)> plant;
    const char* out_dir;            // below S
    bool out_refused, big_refused;  // --out-dir refused; the songs below big/ refused
  };
  const auto at = [](const std::string& a, const std::string& b) { return a + b; };
  const Case cases[] = {
      {"another user's 0777 folder with a link to the user's private folder", other,
       [&](const std::string& s, const std::string& keep, const std::string&) {
         return ::mkdir(at(s, "big").c_str(), 0777) == 0 && ::chmod(at(s, "big").c_str(), 0777) == 0 &&
                ::symlink(keep.c_str(), at(s, "big/f0").c_str()) == 0;
       },
       "", false, true},
      {"another user's 0777 folders", other,
       [&](const std::string& s, const std::string&, const std::string&) {
         return ::mkdir(at(s, "big").c_str(), 0777) == 0 && ::mkdir(at(s, "big/f0").c_str(), 0777) == 0 &&
                ::chmod(at(s, "big").c_str(), 0777) == 0 && ::chmod(at(s, "big/f0").c_str(), 0777) == 0;
       },
       "", false, true},
      {"the user's own folder that others may write", user,
       [&](const std::string& s, const std::string&, const std::string&) {
         return ::mkdir(at(s, "big").c_str(), 0777) == 0 && ::chmod(at(s, "big").c_str(), 0777) == 0;
       },
       "", false, true},
      {"the user's own link at a folder's place", user,
       [&](const std::string& s, const std::string& keep, const std::string&) {
         return ::mkdir(at(s, "big").c_str(), 0755) == 0 && ::symlink(keep.c_str(), at(s, "big/f0").c_str()) == 0;
       },
       "", false, true},
      {"the user's own folder that the user's own group may write", user,
       [&](const std::string& s, const std::string&, const std::string&) {
         return ::mkdir(at(s, "big").c_str(), 0775) == 0 && ::chmod(at(s, "big").c_str(), 0775) == 0;
       },
       "", false, false},
      {"--out-dir another user's link in the sticky directory", other,
       [&](const std::string& s, const std::string&, const std::string& mine) {
         return ::symlink(mine.c_str(), at(s, "link").c_str()) == 0;
       },
       "link", true, false},
      {"--out-dir the user's own link there", user,
       [&](const std::string& s, const std::string&, const std::string& mine) {
         return ::symlink(mine.c_str(), at(s, "link").c_str()) == 0;
       },
       "link", false, false},
  };
  const Bytes song = a_song(39), expected = converted(song);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt::TempDir shared, home, mine;
    ASSERT_EQ(::chmod(shared.path.c_str(), 01777), 0);
    ASSERT_TRUE(own(home.path, user, 0755) && own(mine.path, user, 0700));
    const std::string keep = home / "keep", in = home / "in";
    ASSERT_EQ(std::system(("mkdir -p '" + keep + "' '" + in + "/big/f0' '" + in + "/mine' && chown -R " +
                           std::to_string(user) + ":" + std::to_string(user) + " '" + home.path + "'")
                              .c_str()),
              0);
    ASSERT_EQ(::chmod(keep.c_str(), 0700), 0);
    zt::write_file(keep + "/s00000.RCP", OLD);
    zt::write_file(in + "/big/f0/s00000.RCP", song);
    zt::write_file(in + "/mine/a.RCP", song);
    ASSERT_TRUE(as_user(c.planter, [&] { return c.plant(shared.path, keep, mine.path); }));
    const std::string out_dir = shared / c.out_dir;
    zt::Child child = zt::start_binary_as({"--out-dir", out_dir, "--overwrite", "--jobs", "2", in}, "", {},
                                          [&] { return ::setenv("LC_ALL", "C", 1) == 0 && become(user); });
    zt::RunResult r = zt::finish_binary_within(child, 30);
    EXPECT_EQ(zt::read_file(keep + "/s00000.RCP"), OLD) << "the user's private song replaced";
    EXPECT_EQ(names_in(keep), std::vector<std::string>{"s00000.RCP"});
    if (c.out_refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "\nOutput folder " + out_dir + " cannot be made: a file stands in its way, or you may not write there.\n");
      EXPECT_TRUE(names_in(mine.path).empty());
      continue;
    }
    const std::string written = std::string(c.out_dir).empty() ? shared.path : mine.path;
    EXPECT_EQ(zt::read_file(written + "mine/a.RCP"), expected);
    if (c.big_refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, in + "/big/f0/s00000.RCP: refused: a folder on the way to the output is a link, another "
                                   "user's, or one that others may write to\n");
      EXPECT_EQ(r.out.rfind("1 converted, 0 skipped, 1 failed in ", 0), 0u) << r.out;
      // Nothing written in the refused folders but what was planted there.
      const std::string big = written + "big";
      for (const std::string& n : names_in(big)) EXPECT_EQ(n, "f0");
      if (!S_ISLNK(status_of(big + "/f0").st_mode)) {
        EXPECT_TRUE(names_in(big + "/f0").empty());
      }
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(zt::read_file(written + "big/f0/s00000.RCP"), expected);
      EXPECT_EQ(status_of(written + "big/f0").st_uid, user);
    }
  }
}

}  // namespace
