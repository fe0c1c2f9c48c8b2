// The order a replacement puts the song on the disk: its data synced before
// it takes the output's name, the directory synced after. Checked twice: on
// the fault seam's record of the run, and on the system calls themselves,
// which this test program takes over (fsync, rename, linkat) and passes on,
// so that a sync dropped from the code fails here, and not only one dropped
// from the seam.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/fault.h"
#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"

namespace {

struct Call {
  enum Kind { sync_file, sync_dir, sync_fs, rename, link } kind;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // the new name of a rename or link
};

bool recording = false;
std::vector<Call> calls;

// A name given, in the directory open as `dir` (AT_FDCWD: by path); kept by
// the path of that directory and the name.
void note_name(Call::Kind kind, int dir, const char* name) {
  struct stat st;
  if (!recording || ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  std::string path = name;
  if (dir != AT_FDCWD) {
    char link[64], where[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = ::readlink(link, where, sizeof where);
    if (n <= 0) return;
    path = std::string(where, static_cast<size_t>(n)) + "/" + name;
  }
  calls.push_back({kind, st.st_dev, st.st_ino, path});
}

template <class F>
F next_of(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = next_of<int (*)(int)>("fsync");
  int r = real(fd);
  struct stat st;
  if (recording && r == 0 && ::fstat(fd, &st) == 0) {
    calls.push_back({S_ISDIR(st.st_mode) ? Call::sync_dir : Call::sync_file, st.st_dev, st.st_ino, {}});
  }
  return r;
}

extern "C" int syncfs(int fd) {
  static auto real = next_of<int (*)(int)>("syncfs");
  int r = real(fd);
  struct stat st;
  if (recording && r == 0 && ::fstat(fd, &st) == 0) calls.push_back({Call::sync_fs, st.st_dev, 0, {}});
  return r;
}

extern "C" int rename(const char* from, const char* to) {
  static auto real = next_of<int (*)(const char*, const char*)>("rename");
  int r = real(from, to);
  if (r == 0) note_name(Call::rename, AT_FDCWD, to);
  return r;
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static auto real = next_of<int (*)(int, const char*, int, const char*)>("renameat");
  int r = real(from_dir, from, to_dir, to);
  if (r == 0) note_name(Call::rename, to_dir, to);
  return r;
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static auto real = next_of<int (*)(int, const char*, int, const char*, int)>("linkat");
  int r = real(from_dir, from, to_dir, to, flags);
  if (r == 0) note_name(Call::link, to_dir, to);
  return r;
}

namespace {


TEST(Durability, DataSyncedBeforeTheNameDirectoryAfter) {
  zt::SongGenOptions o;
  o.seed = 41;
  o.tracks = 18;
  o.events_per_track = 20;
  const zt::Bytes song = zt::generate_song(o);
  enum class Output { fresh, existing, in_place };
  for (Output output : {Output::fresh, Output::existing, Output::in_place}) {
    SCOPED_TRACE(output == Output::fresh ? "new output" : output == Output::existing ? "existing output" : "in place");
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", song);
    if (output == Output::existing) zt::write_file(dir / "OUT.RCP", {'o', 'l', 'd'});
    const std::string name = output == Output::in_place ? "SONG" : "OUT", out = dir / (name + ".RCP");
    calls.clear();
    recording = true;
    zanto::fault_record_start();
    zt::RunResult r = zt::run_in_process({"-t480", dir / "SONG", dir / name}, tmp.path);
    recording = false;
    const std::vector<zanto::FaultRecord> seam = zanto::fault_recorded();
    zanto::fault_disarm();
    ASSERT_EQ(r.status, 0) << r.err;

    // The table's record: a sync, the naming of the output, a sync of its
    // folder, in that order (an unnamed file is known by its folder's path).
    const std::string folder = dir.path.substr(0, dir.path.size() - 1);
    std::vector<std::string> order;
    for (const zanto::FaultRecord& c : seam) {
      const bool naming = (c.call == "linkat" || c.call == "rename") && c.path == out;
      if (naming || (c.call == "fsync" && (c.path == folder || c.path.rfind(out + ".zanto-", 0) == 0))) {
        if (order.empty() || order.back() != (naming ? "name" : "sync")) order.push_back(naming ? "name" : "sync");
      }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"sync", "name", "sync"}));

    // The system calls: the file now at the output's name was synced before
    // it took that name, and the directory after.
    struct stat file, parent;
    ASSERT_EQ(::stat(out.c_str(), &file), 0);
    ASSERT_EQ(::stat(dir.path.c_str(), &parent), 0);
    size_t named = calls.size();
    for (size_t i = 0; i < calls.size() && named == calls.size(); ++i) {
      if ((calls[i].kind == Call::rename || calls[i].kind == Call::link) && calls[i].name == out) named = i;
    }
    ASSERT_LT(named, calls.size()) << "the song never took the output's name";
    EXPECT_EQ(calls[named].ino, file.st_ino);
    bool data_before = false, dir_after = false;
    for (size_t i = 0; i < calls.size(); ++i) {
      bool is_file = calls[i].dev == file.st_dev && calls[i].ino == file.st_ino;
      bool is_dir = calls[i].dev == parent.st_dev && calls[i].ino == parent.st_ino;
      if (i < named && calls[i].kind == Call::sync_file && is_file) data_before = true;
      if (i > named && calls[i].kind == Call::sync_dir && is_dir) dir_after = true;
    }
    EXPECT_TRUE(data_before) << "the song's data was not synced before it took the name";
    EXPECT_TRUE(dir_after) << "the directory was not synced after the rename";
  }
}

// The folder form, over two folders, new outputs and one replaced: on the
// seam's record, each output's sync comes before its name and its folder's
// sync after the last name given in it; in the system calls, the file at
// each output's name was put on the disk (its own fsync, or a syncfs of its
// file system) before it took the name, and its folder was synced after.
TEST(Durability, FolderFormSyncsBeforeTheNamesFoldersAfter) {
  zt::SongGenOptions o;
  o.seed = 42;
  o.tracks = 18;
  o.events_per_track = 20;
  const zt::Bytes song = zt::generate_song(o);
  zt::TempDir dir;
  ASSERT_EQ(std::system(("mkdir -p '" + (dir / "in/a") + "' '" + (dir / "in/b") + "' '" + (dir / "out/b") + "'").c_str()), 0);
  const std::vector<std::string> below = {"a/x.RCP", "a/y.RCP", "b/z.RCP"};
  for (const std::string& b : below) zt::write_file(dir / ("in/" + b), song);
  zt::write_file(dir / "out/b/z.RCP", {'o', 'l', 'd'});
  calls.clear();
  recording = true;
  zanto::fault_record_start();
  zt::RunResult r = zt::run_in_process({"--out-dir", dir / "out", "--overwrite", "--jobs", "2", dir / "in"}, "");
  recording = false;
  const std::vector<zanto::FaultRecord> seam = zanto::fault_recorded();
  zanto::fault_disarm();
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& b : below) {
    SCOPED_TRACE(b);
    const std::string out = dir / ("out/" + b), folder = out.substr(0, out.rfind('/'));
    long synced = -1, named = -1, folder_synced = -1;
    for (size_t i = 0; i < seam.size(); ++i) {
      const long at = static_cast<long>(i);
      const std::string& call = seam[i].call;
      // One sync of the file system, on any of its handles, stands for every file on it.
      if ((call == "syncfs" || (call == "fsync" && seam[i].path.rfind(folder, 0) == 0)) && synced < 0) synced = at;
      if ((call == "linkat" || call == "renameat") && seam[i].path == out) named = at;
      if (call == "fsync" && seam[i].path == folder && named >= 0 && folder_synced < 0) folder_synced = at;
    }
    EXPECT_GE(synced, 0) << "no sync on the seam";
    EXPECT_GT(named, synced);
    EXPECT_GT(folder_synced, named) << "the folder's sync on the seam";

    struct stat file, parent;
    ASSERT_EQ(::stat(out.c_str(), &file), 0);
    ASSERT_EQ(::stat(folder.c_str(), &parent), 0);
    size_t name_call = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
      if ((calls[i].kind == Call::rename || calls[i].kind == Call::link) && calls[i].ino == file.st_ino &&
          calls[i].dev == file.st_dev && calls[i].name.substr(calls[i].name.rfind('/')) == out.substr(out.rfind('/'))) {
        name_call = i;
      }
    }
    ASSERT_LT(name_call, calls.size()) << "the song never took the output's name";
    bool data_before = false, folder_after = false;
    for (size_t i = 0; i < calls.size(); ++i) {
      const bool own = calls[i].kind == Call::sync_file && calls[i].dev == file.st_dev && calls[i].ino == file.st_ino;
      const bool whole = calls[i].kind == Call::sync_fs && calls[i].dev == file.st_dev;
      if (i < name_call && (own || whole)) data_before = true;
      if (i > name_call && calls[i].kind == Call::sync_dir && calls[i].dev == parent.st_dev &&
          calls[i].ino == parent.st_ino) {
        folder_after = true;
      }
    }
    EXPECT_TRUE(data_before) << "the song's data was not synced before it took the name";
    EXPECT_TRUE(folder_after) << "the folder was not synced after the name";
  }
}

}  // namespace
