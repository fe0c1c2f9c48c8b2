// The folder form, run as the built binary: which songs of a tree are
// converted, skipped or refused, where their outputs go, and that every
// output holds the bytes a single run writes for its song.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/fault.h"
#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"

namespace {

using zt::Bytes;

const Bytes OLD = {'o', 'l', 'd', '\n'};
const Bytes JUNK = {'n', 'o', ' ', 's', 'o', 'n', 'g', '\n'};

Bytes song_of(int tracks, uint32_t seed, int events = 40) {
  zt::SongGenOptions o;
  o.seed = seed;
  o.tracks = tracks;
  o.events_per_track = events;
  return zt::generate_song(o);
}

// What `zanto [options] SONG OUT` writes for the song, the song named by `ext`.
Bytes single_form(const Bytes& song, const std::string& ext, const std::vector<std::string>& options) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / ("SONG" + ext), song);
  std::vector<std::string> args = options;
  args.push_back(dir / ("SONG" + ext));
  args.push_back(dir / "OUT");
  zt::RunResult r = zt::run_binary(args, tmp.path);
  EXPECT_EQ(r.status, 0) << r.err;
  return zt::read_file(dir / ("OUT" + ext));
}

// Every regular file below `dir`, as paths relative to it, sorted.
void list_files(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
  std::string cmd_dir = dir + rel;
  if (DIR* d = ::opendir(cmd_dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::lstat((cmd_dir + name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) list_files(dir, rel + name + "/", out);
      else out.push_back(rel + name);
    }
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
}

std::vector<std::string> files_below(const std::string& dir) {
  std::vector<std::string> out;
  list_files(dir.back() == '/' ? dir : dir + "/", "", out);
  return out;
}

// The tree of the cases: lower-case names, a song as NAME.RCP and NAME.R36,
// files of other kinds and a file that is no song.
struct Tree {
  zt::TempDir root;
  std::map<std::string, Bytes> songs;  // path below in/ -> its bytes
  Tree() {
    songs["lower/song1.rcp"] = song_of(18, 1);
    songs["lower/deep/x.r36"] = song_of(36, 2);
    songs["BOTH.RCP"] = song_of(18, 3);
    songs["BOTH.R36"] = song_of(36, 4);
    ::mkdir((root / "in").c_str(), 0755);
    ::mkdir((root / "in/lower").c_str(), 0755);
    ::mkdir((root / "in/lower/deep").c_str(), 0755);
    for (const auto& [name, bytes] : songs) zt::write_file(root / ("in/" + name), bytes);
    zt::write_file(root / "in/readme.txt", JUNK);
    zt::write_file(root / "in/lower/deep/notes.rcpx", JUNK);
    zt::write_file(root / "in/broken.RCP", JUNK);
  }
  zt::RunResult run(const std::vector<std::string>& args) { return zt::run_binary(args, root.path, root.path); }
};

// The extension of a song's name in upper case.
std::string ext_of(const std::string& path) {
  std::string ext = path.substr(path.rfind('.'));
  for (char& ch : ext) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return ext;
}

std::string line(const std::string& name, const std::string& reason) { return name + ": " + reason + "\n"; }

// The folder form speaks as the locale says on every stream: these runs are
// in the C locale, so in plain English, through a pipe.
struct CLocale {
  std::string saved;
  bool had = false;
  CLocale() {
    if (const char* v = std::getenv("LC_ALL")) saved = v, had = true;
    ::setenv("LC_ALL", "C", 1);
  }
  ~CLocale() {
    if (had) ::setenv("LC_ALL", saved.c_str(), 1);
    else ::unsetenv("LC_ALL");
  }
};

TEST(Batch, FolderCases) {
  CLocale c_locale;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Bytes>> before;  // files put in place first
    int status;
    std::vector<std::string> outputs;  // files below out/ afterwards
    std::vector<std::pair<std::string, std::string>> converted;  // output below out/, its song below in/
    std::vector<std::string> err_lines;
    std::string summary;  // the summary's counts
  };
  const std::vector<Case> cases = {
      {"a tree: every song by its own name, other files passed over, a broken song failed",
       {"--out-dir", "out", "in"}, {}, 1,
       {"BOTH.R36", "BOTH.RCP", "lower/deep/x.R36", "lower/song1.RCP"},
       {{"BOTH.R36", "BOTH.R36"}, {"BOTH.RCP", "BOTH.RCP"}, {"lower/deep/x.R36", "lower/deep/x.r36"},
        {"lower/song1.RCP", "lower/song1.rcp"}},
       // A reason that names the song stands alone: the name once.
       {"Song file in/broken.RCP is 8 bytes, shorter than the 28 bytes a song starts with.\n"},
       "4 converted, 0 skipped, 1 failed"},
      {"a file named on the line that is no song is refused; the song beside it converts",
       {"--out-dir", "out", "-t480", "in/readme.txt", "in/lower/song1.rcp"}, {}, 1,
       {"song1.RCP"}, {{"song1.RCP", "lower/song1.rcp"}},
       {line("in/readme.txt", "refused: not an .RCP or .R36 file")},
       "1 converted, 0 skipped, 1 failed"},
      {"a name that does not exist",
       {"--out-dir", "out", "in/none.RCP", "in/BOTH.R36"}, {}, 1,
       {"BOTH.R36"}, {{"BOTH.R36", "BOTH.R36"}},
       {line("in/none.RCP", "not found")},
       "1 converted, 0 skipped, 1 failed"},
      {"an existing output is skipped and left alone",
       {"--out-dir", "out", "-rn", "in/BOTH.RCP", "in/BOTH.R36"}, {{"BOTH.RCP", OLD}}, 0,
       {"BOTH.R36", "BOTH.RCP"}, {{"BOTH.R36", "BOTH.R36"}},
       {line("in/BOTH.RCP", "skipped: the output already exists (--overwrite replaces it)")},
       "1 converted, 1 skipped, 0 failed"},
      {"--overwrite replaces it",
       {"--out-dir", "out", "--overwrite", "-rn", "in/BOTH.RCP"}, {{"BOTH.RCP", OLD}}, 0,
       {"BOTH.RCP"}, {{"BOTH.RCP", "BOTH.RCP"}}, {}, "1 converted, 0 skipped, 0 failed"},
      {"the output folder inside the input folder is not walked",
       {"--out-dir", "in/lower/out", "in/lower"}, {{"old/stray.RCP", song_of(18, 9)}}, 0,
       {"deep/x.R36", "old/stray.RCP", "song1.RCP"},
       {{"deep/x.R36", "lower/deep/x.r36"}, {"song1.RCP", "lower/song1.rcp"}}, {}, "2 converted, 0 skipped, 0 failed"},
      {"an output that would be its input is refused, even with --overwrite",
       {"--out-dir", "in", "--overwrite", "in/BOTH.RCP"}, {}, 1,
       {}, {}, {line("in/BOTH.RCP", "refused: the output would be the song itself")},
       "0 converted, 0 skipped, 1 failed"},
      {"an output folder that cannot be made",
       {"--out-dir", "in/readme.txt/out", "in"}, {}, 1, {}, {},
       {"\nOutput folder in/readme.txt/out cannot be made: a file stands in its way, or you may not write there.\n"},
       ""},
      {"no song named", {"--out-dir", "out"}, {}, 1, {}, {},
       {"\nNo song or folder named. For example: zanto --out-dir out SONGS/\n"}, ""},
      {"a bad job count", {"--out-dir", "out", "--jobs", "0", "in"}, {}, 1, {}, {},
       {"\nBad value: --jobs 0. --jobs takes the number of songs converted at once, 1 to 1024 (--jobs 4).\n"}, ""},
      {"options anywhere, -q: the skipped song's line left out",
       {"--out-dir", "out", "in/BOTH.RCP", "-q", "-rn", "in/none.RCP"}, {{"BOTH.RCP", OLD}}, 1,
       {"BOTH.RCP"}, {}, {line("in/none.RCP", "not found")}, "0 converted, 1 skipped, 1 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    const std::string out_dir = tree.root / c.args[1];
    for (const auto& [path, bytes] : c.before) {
      const std::string file = out_dir + "/" + path;
      ASSERT_EQ(std::system(("mkdir -p '" + file.substr(0, file.rfind('/')) + "'").c_str()), 0);
      zt::write_file(file, bytes);
    }
    zt::RunResult r = tree.run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& l : c.err_lines) EXPECT_NE(r.err.find(l), std::string::npos) << r.err;
    if (!c.summary.empty()) {
      // The summary names the output folder.
      EXPECT_EQ(r.out.rfind(c.summary + " in ", 0), 0u) << r.out;
      EXPECT_TRUE(r.out.ends_with(" s, outputs in " + c.args[1] + "\n")) << r.out;
    }
    if (std::find(c.args.begin(), c.args.end(), "-q") != c.args.end()) {
      EXPECT_EQ(r.err.find("skipped:"), std::string::npos) << r.err;
    }
    for (unsigned char ch : r.out + r.err) EXPECT_LT(ch, 0x80) << "not English: " << r.err;
    if (!c.outputs.empty()) {
      EXPECT_EQ(files_below(out_dir), c.outputs);
    } else if (c.args[1] == "out") {
      EXPECT_FALSE(zt::file_exists(out_dir)) << "an output folder after a refused command line";
    }
    // The options of the case, as a single run takes them.
    std::vector<std::string> options;
    for (const std::string& a : c.args) {
      if (a == "-t480" || a == "-rn") options.push_back(a);
    }
    for (const auto& [output, song] : c.converted) {
      EXPECT_EQ(zt::read_file(out_dir + "/" + output), single_form(tree.songs[song], ext_of(song), options))
          << output;
    }
    // The inputs are never touched, nor a file there before that is no output of the run.
    for (const auto& [name, bytes] : tree.songs) EXPECT_EQ(zt::read_file(tree.root / ("in/" + name)), bytes) << name;
    for (const auto& [path, bytes] : c.before) {
      if (std::none_of(c.converted.begin(), c.converted.end(), [&](const auto& o) { return o.first == path; })) {
        EXPECT_EQ(zt::read_file(out_dir + "/" + path), bytes) << path << " changed";
      }
    }
  }
}

// With --report=json each song is one line of JSON on standard output, and
// the summary goes to standard error.
TEST(Batch, JsonLinePerSong) {
  Tree tree;
  zt::RunResult r = tree.run({"--out-dir", "out", "--report=json", "--jobs", "2", "in"});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << r.out;
  int converted = 0;
  for (const std::string& l : lines) {
    EXPECT_EQ(l.rfind("{\"input\":\"in/", 0), 0u) << l;
    EXPECT_EQ(l.back(), '}') << l;
    if (l.find("\"status\":\"converted\"") != std::string::npos) {
      ++converted;
      EXPECT_NE(l.find(",\"input_timebase\":48,\"output_timebase\":96,\"report\":{"), std::string::npos) << l;
    }
  }
  EXPECT_EQ(converted, 4);
  EXPECT_NE(r.err.find("4 converted, 0 skipped, 1 failed in "), std::string::npos) << r.err;
}

// SIGINT at random moments: the run stops starting songs, prints its
// summary and ends with 130 (or 0 when it was done first); every output
// there is complete and no temporary is left.
TEST(Batch, InterruptedRunLeavesOnlyCompleteOutputs) {
  zt::TempDir root;
  const std::vector<Bytes> songs = {song_of(18, 11, 200), song_of(18, 12, 200), song_of(36, 13, 200)};
  std::vector<Bytes> want;
  for (size_t i = 0; i < songs.size(); ++i) want.push_back(single_form(songs[i], i == 2 ? ".R36" : ".RCP", {}));
  for (int folder = 0; folder < 4; ++folder) {
    const std::string dir = root / ("in/f" + std::to_string(folder));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    for (int i = 0; i < 250; ++i) {
      const size_t kind = static_cast<size_t>(i) % songs.size();
      zt::write_file(dir + "/s" + std::to_string(i) + (kind == 2 ? ".R36" : ".RCP"), songs[kind]);
    }
  }
  std::mt19937 rng(20);
  int interrupted = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string out = root / ("out" + std::to_string(round));
    zt::Child child = zt::start_binary({"--out-dir", out, "--jobs", "2", root / "in"}, root.path);
    // From the moment the run has made its output folder: its handlers are in place.
    for (int i = 0; i < 2000 && !zt::file_exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50000));
    ::kill(child.pid, SIGINT);
    zt::RunResult r = zt::finish_binary_within(child, 60);
    EXPECT_TRUE(r.status == 130 || r.status == 0) << r.status << r.err;
    interrupted += r.status == 130;
    EXPECT_NE(r.out.find(" converted, "), std::string::npos) << "no summary: " << r.out;
    for (const std::string& f : files_below(out)) {
      EXPECT_EQ(f.find(".zanto-"), std::string::npos) << "temporary left: " << f;
      const std::string name = f.substr(f.rfind('/') + 1);
      const size_t n = static_cast<size_t>(std::stoi(name.substr(1)));
      EXPECT_EQ(zt::read_file(out + "/" + f), want[n % songs.size()]) << f;
    }
  }
  EXPECT_GT(interrupted, 0) << "no round was stopped before its end";
}

}  // namespace

namespace {

using zanto::FaultCall;

// A call of the platform layer that fails for one song's files fails that
// song alone, with its reason; the other song is converted and no temporary
// is left. A failed sync of the folder changes nothing for the songs.
TEST(Batch, FaultsFailOneSongAlone) {
  struct Case {
    FaultCall call;
    const char* path;  // below the test's folder: the file or folder the fault is for
    int status;
    std::vector<std::string> outputs;
    const char* reason;  // of the line naming `path`'s song or folder (UTF-8); null for none
    const char* named;   // the name that line starts with, below the test's folder
  };
  const Case cases[] = {
      {FaultCall::read, "in/B.RCP", 1, {"A.RCP"}, "ファイルが読み込めません", "in/B.RCP"},
      {FaultCall::create, "out/B.RCP", 1, {"A.RCP"}, "出力ファイルが作成できません", "in/B.RCP"},
      {FaultCall::write, "out/B.RCP", 1, {"A.RCP"}, "出力ファイル書き込み異常", "in/B.RCP"},
      {FaultCall::sync, "out/B.RCP", 1, {"A.RCP"}, "出力ファイル書き込み異常", "in/B.RCP"},
      {FaultCall::rename, "out/B.RCP", 1, {"A.RCP"}, "出力ファイル書き込み異常", "in/B.RCP"},
      {FaultCall::dirsync, "out", 0, {"A.RCP", "B.RCP"}, nullptr, nullptr},
      {FaultCall::open, "in/sub", 1, {"A.RCP", "B.RCP"}, "フォルダが読み込めません", "in/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zanto::fault_call_name(c.call));
    zt::TempDir dir;
    ASSERT_EQ(std::system(("mkdir -p '" + (dir / "in/sub") + "'").c_str()), 0);
    zt::write_file(dir / "in/A.RCP", song_of(18, 21));
    zt::write_file(dir / "in/B.RCP", song_of(18, 22));
    zanto::fault_arm(c.call, 1, dir / c.path);
    zt::RunResult r = zt::run_in_process({"--out-dir", dir / "out", "--jobs", "1", dir / "in"}, "");
    const bool fired = zanto::fault_fired();
    zanto::fault_disarm();
    EXPECT_TRUE(fired);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(files_below(dir / "out"), c.outputs);
    EXPECT_EQ(zt::read_file(dir / "out/A.RCP"), single_form(song_of(18, 21), ".RCP", {}));
    EXPECT_EQ(r.err, c.reason ? (dir / c.named) + ": " + zt::sjis(c.reason) + "\n" : "");
  }
}

}  // namespace

namespace {

// An output folder that exists but cannot be written (as another user than
// its owner, where the test runs as root): every song fails with its line,
// nothing is left in it, and the status is 1.
TEST(Batch, UnwritableOutputFolder) {
  zt::TempDir dir;
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(std::system(("mkdir -p '" + (dir / "in") + "' '" + (dir / "out") + "'").c_str()), 0);
  zt::write_file(dir / "in/A.RCP", song_of(18, 31));
  zt::write_file(dir / "in/B.R36", song_of(36, 32));
  ASSERT_EQ(::chmod((dir / "out").c_str(), 0555), 0);
  std::function<bool()> as_nobody = [] { return true; };
  if (::geteuid() == 0) {
    // Root writes anywhere: the run becomes a user that owns nothing here.
    uid_t other = 0;
    for (uid_t id = 54400; id < 60000 && other == 0; ++id) {
      if (!::getpwuid(id) && !::getgrgid(static_cast<gid_t>(id))) other = id;
    }
    ASSERT_NE(other, 0u);
    as_nobody = [other] { return ::setgroups(0, nullptr) == 0 && ::setgid(other) == 0 && ::setuid(other) == 0; };
  }
  CLocale c_locale;
  zt::Child child = zt::start_binary_as({"--out-dir", dir / "out", "--jobs", "1", dir / "in"}, "", dir.path, as_nobody);
  zt::RunResult r = zt::finish_binary_within(child, 60);
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string reason = "the output cannot be created: check that you may write to its folder and that its disk has room";
  EXPECT_EQ(r.err, (dir / "in/A.RCP") + ": " + reason + "\n" + (dir / "in/B.R36") + ": " + reason + "\n");
  EXPECT_EQ(r.out.rfind("0 converted, 0 skipped, 2 failed in ", 0), 0u) << r.out;
  EXPECT_EQ(files_below(dir / "out"), std::vector<std::string>{});
}

}  // namespace
