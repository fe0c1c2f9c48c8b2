// The folder form, run as the built binary: which songs of a tree are
// converted, skipped or refused, where their outputs go, and that every
// output holds the bytes a single run writes for its song.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "engine/engine.h"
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

// What `zanto [options] SONG OUT` writes for the song, the song named by
// `ext` (with --midi, OUT.mid).
Bytes single_form(const Bytes& song, const std::string& ext, const std::vector<std::string>& options) {
  const bool midi = std::find(options.begin(), options.end(), "--midi") != options.end();
  zt::TempDir dir, tmp;
  zt::write_file(dir / ("SONG" + ext), song);
  std::vector<std::string> args = options;
  args.push_back(dir / ("SONG" + ext));
  args.push_back(dir / "OUT");
  zt::RunResult r = zt::run_binary(args, tmp.path);
  EXPECT_EQ(r.status, 0) << r.err;
  return zt::read_file(dir / ("OUT" + (midi ? std::string(".mid") : ext)));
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
      {"a broken song whose output exists is skipped, not failed",
       {"--out-dir", "out", "in/broken.RCP"}, {{"broken.RCP", OLD}}, 0,
       {"broken.RCP"}, {}, {line("in/broken.RCP", "skipped: the output already exists (--overwrite replaces it)")},
       "0 converted, 1 skipped, 0 failed"},
      {"--overwrite replaces it",
       {"--out-dir", "out", "--overwrite", "-rn", "in/BOTH.RCP"}, {{"BOTH.RCP", OLD}}, 0,
       {"BOTH.RCP"}, {{"BOTH.RCP", "BOTH.RCP"}}, {}, "1 converted, 0 skipped, 0 failed"},
      {"the output folder inside the input folder is not walked",
       {"--out-dir", "in/lower/out", "in/lower"}, {{"old/stray.RCP", song_of(18, 9)}}, 0,
       {"deep/x.R36", "old/stray.RCP", "song1.RCP"},
       {{"deep/x.R36", "lower/deep/x.r36"}, {"song1.RCP", "lower/song1.rcp"}}, {}, "2 converted, 0 skipped, 0 failed"},
      {"the output folder named as the input folder is refused before any song",
       {"--out-dir", "in/lower", "in/lower"}, {}, 1,
       {"deep/notes.rcpx", "deep/x.r36", "song1.rcp"}, {}, {"Output folder in/lower is also a folder of songs to convert: name another output folder."}, ""},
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
      {"--midi: each song as NAME.mid, the tree mirrored; BOTH.RCP and BOTH.R36 would share one name",
       {"--out-dir", "out", "--midi", "in"}, {}, 1,
       {"BOTH.mid", "lower/deep/x.mid", "lower/song1.mid"},
       {{"BOTH.mid", "BOTH.R36"}, {"lower/deep/x.mid", "lower/deep/x.r36"}, {"lower/song1.mid", "lower/song1.rcp"}},
       {line("in/BOTH.RCP", "refused: in/BOTH.R36 has the same output; rename one of the two")},
       "3 converted, 0 skipped, 2 failed"},
      {"--midi -t480 -rn: an existing NAME.mid is skipped, the other song exported converted",
       {"--out-dir", "out", "-t480", "--midi", "-rn", "in/BOTH.RCP", "in/lower/song1.rcp"}, {{"BOTH.mid", OLD}}, 0,
       {"BOTH.mid", "song1.mid"}, {{"song1.mid", "lower/song1.rcp"}},
       {line("in/BOTH.RCP", "skipped: the output already exists (--overwrite replaces it)")},
       "1 converted, 1 skipped, 0 failed"},
      {"--midi --overwrite replaces it",
       {"--out-dir", "out", "--midi", "--overwrite", "in/BOTH.RCP"}, {{"BOTH.mid", OLD}}, 0,
       {"BOTH.mid"}, {{"BOTH.mid", "BOTH.RCP"}}, {}, "1 converted, 0 skipped, 0 failed"},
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
      if (a == "-t480" || a == "-rn" || a == "--midi") options.push_back(a);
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

// The folder form takes a song file as large as the library does: bytes after
// the song's last track are passed over up to that size, and past it the file
// is refused unread.
TEST(Batch, SongFilesUpToTheCapOfTheLibrary) {
  CLocale c_locale;
  zt::TempDir root;
  Bytes at_cap = song_of(18, 5);
  at_cap.resize(zanto::MAX_SONG_BYTES, 0);
  Bytes over_cap = at_cap;
  over_cap.push_back(0);
  zt::write_file(root / "AT.RCP", at_cap);
  zt::write_file(root / "OVER.RCP", over_cap);
  zt::RunResult r = zt::run_binary({"--out-dir", "out", "AT.RCP", "OVER.RCP"}, root.path, root.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(files_below(root / "out"), std::vector<std::string>{"AT.RCP"});
  EXPECT_EQ(zt::read_file(root / "out/AT.RCP"), single_form(at_cap, ".RCP", {}));
  EXPECT_NE(r.err.find(line("OVER.RCP", "the file is too large to be a song (over 16 MiB)")), std::string::npos)
      << r.err;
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
// summary with the songs it did not start and ends with 130 (or 0 when it
// was done first); every output there is complete and no temporary is left.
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
    // Every song of the tree is counted: done, or not started after the signal.
    long converted = -1, skipped = -1, failed = -1, not_started = 0;
    const int fields = std::sscanf(r.out.c_str(), "%ld converted, %ld skipped, %ld failed, %ld not started", &converted,
                                   &skipped, &failed, &not_started);
    EXPECT_EQ(fields, r.status == 130 ? 4 : 3) << "the summary: " << r.out;
    EXPECT_EQ(converted + skipped + failed + not_started, 1000) << r.out;
    EXPECT_EQ(static_cast<long>(files_below(out).size()), converted);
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


// A call of the platform layer that fails for one song's files fails that
// song alone, with its reason; the other song is converted and no temporary
// is left. A failed sync of the folder changes nothing for the songs.
TEST(Batch, FaultsFailOneSongAlone) {
  struct Case {
    const char* call;
    const char* path;  // below the test's folder: the file or folder the fault is for
    int status;
    std::vector<std::string> outputs;
    const char* reason;  // of the line naming `path`'s song or folder (UTF-8); null for none
    const char* named;   // the name that line starts with, below the test's folder
    std::vector<long> nths = {1};  // the calls that fail, counted as a clean run makes them
    bool from_then_on = false;
  };
  // A's output is made and written before B's; each is made unnamed in out
  // and known by the folder's path until it is named. Both are synced by
  // one sync of the file system; where that fails, each output tries it
  // again and then syncs itself alone.
  const Case cases[] = {
      {"read", "in/B.RCP", 1, {"A.RCP"}, "ファイルが読み込めません", "in/B.RCP"},
      {"openat", "out", 1, {"A.RCP"}, "出力ファイルが作成できません", "in/B.RCP", {2}, true},
      {"write", "out", 1, {"A.RCP"}, "出力ファイル書き込み異常", "in/B.RCP", {2}},
      {"syncfs fsync", "out", 1, {"A.RCP"}, "出力ファイル書き込み異常", "in/B.RCP", {1, 3, 4}},
      {"syncfs", "out", 0, {"A.RCP", "B.RCP"}, nullptr, nullptr},
      {"linkat", "out/B.RCP", 1, {"A.RCP"}, "出力ファイル書き込み異常", "in/B.RCP", {1}, true},
      {"fsync", "out", 0, {"A.RCP", "B.RCP"}, nullptr, nullptr},
      {"opendir", "in/sub", 1, {"A.RCP", "B.RCP"}, "フォルダが読み込めません", "in/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " on " + c.path);
    zt::TempDir dir;
    ASSERT_EQ(std::system(("mkdir -p '" + (dir / "in/sub") + "'").c_str()), 0);
    zt::write_file(dir / "in/A.RCP", song_of(18, 21));
    zt::write_file(dir / "in/B.RCP", song_of(18, 22));
    if (c.from_then_on) zanto::fault_arm(c.call, c.nths[0], dir / c.path, true);
    else zanto::fault_arm(c.call, c.nths, dir / c.path);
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

namespace {

// Names an output cannot take: songs whose outputs are one (the earlier song
// in the walk's order is converted, each later one fails naming it, nothing
// of the run replaces what the run wrote), the same song named twice (taken
// once), and with --overwrite anything but a regular file at the name.
TEST(Batch, OutputNamesThatCannotBeTaken) {
  struct Case {
    const char* what;
    std::vector<std::string> songs;     // below in/, each a song of its own
    std::vector<std::string> args;      // after --out-dir out; names below the test's folder
    std::function<void(const std::string& out)> before;  // puts things in out/ first
    int status;
    std::map<std::string, std::string> outputs;  // below out/: the song below in/ it holds ("" : left as it was)
    std::vector<std::pair<std::string, std::string>> lines;  // song below in/, its reason
    std::string summary;
  };
  CLocale c_locale;
  const auto clash = [](const std::string& first) {
    return "refused: in/" + first + " has the same output; rename one of the two";
  };
  const auto old_at = [](const std::string& name) {
    return [name](const std::string& out) { zt::write_file(out + "/" + name, OLD); };
  };
  const char* not_regular =
      "refused: the output's name holds something that is not a regular file (--overwrite replaces only files)";
  const std::vector<Case> cases = {
      {"three letter cases of one name in a folder", {"f/song.RCP", "f/song.Rcp", "f/song.rcp"}, {"in/f"}, nullptr, 1,
       {{"song.RCP", "f/song.RCP"}},
       {{"f/song.Rcp", clash("f/song.RCP")}, {"f/song.rcp", clash("f/song.RCP")}},
       "1 converted, 0 skipped, 2 failed"},
      {"the same with --overwrite: one replacement, by the first", {"f/song.RCP", "f/song.Rcp", "f/song.rcp"},
       {"--overwrite", "in/f"}, old_at("song.RCP"), 1, {{"song.RCP", "f/song.RCP"}},
       {{"f/song.Rcp", clash("f/song.RCP")}, {"f/song.rcp", clash("f/song.RCP")}},
       "1 converted, 0 skipped, 2 failed"},
      {"two songs of one name named from two folders", {"a/x.rcp", "b/x.rcp"}, {"in/a/x.rcp", "in/b/x.rcp"}, nullptr, 1,
       {{"x.RCP", "a/x.rcp"}}, {{"b/x.rcp", clash("a/x.rcp")}}, "1 converted, 0 skipped, 1 failed"},
      {"two folders holding songs of one name (another base's case is another name)",
       {"a/s/x.rcp", "b/s/x.RCP", "b/s/X.RCP"}, {"--overwrite", "in/a", "in/b"}, old_at("s/x.RCP"), 1,
       {{"s/x.RCP", "a/s/x.rcp"}, {"s/X.RCP", "b/s/X.RCP"}}, {{"b/s/x.RCP", clash("a/s/x.rcp")}},
       "2 converted, 0 skipped, 1 failed"},
      {"a named song and a folder's song of one name", {"a/x.rcp", "b/x.RCP"}, {"in/a/x.rcp", "in/b"}, nullptr, 1,
       {{"x.RCP", "a/x.rcp"}}, {{"b/x.RCP", clash("a/x.rcp")}}, "1 converted, 0 skipped, 1 failed"},
      {"one song named twice is taken once", {"a/x.rcp"}, {"in/a/x.rcp", "in/a/x.rcp"}, nullptr, 0,
       {{"x.RCP", "a/x.rcp"}}, {}, "1 converted, 0 skipped, 0 failed"},
      {"a folder and a song in it", {"a/x.rcp", "a/y.rcp"}, {"in/a", "in/a/x.rcp"}, nullptr, 0,
       {{"x.RCP", "a/x.rcp"}, {"y.RCP", "a/y.rcp"}}, {}, "2 converted, 0 skipped, 0 failed"},
      {"--overwrite and a FIFO at the name", {"a/x.rcp", "a/y.rcp"}, {"--overwrite", "in/a"},
       [](const std::string& out) { ASSERT_EQ(::mkfifo((out + "/x.RCP").c_str(), 0644), 0); }, 1,
       {{"x.RCP", ""}, {"y.RCP", "a/y.rcp"}}, {{"a/x.rcp", not_regular}}, "1 converted, 0 skipped, 1 failed"},
      {"--overwrite and a link at the name", {"a/x.rcp"}, {"--overwrite", "in/a"},
       [](const std::string& out) {
         zt::write_file(out + "/elsewhere", OLD);
         ASSERT_EQ(::symlink("elsewhere", (out + "/x.RCP").c_str()), 0);
       },
       1, {{"x.RCP", ""}, {"elsewhere", ""}}, {{"a/x.rcp", not_regular}}, "0 converted, 0 skipped, 1 failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zt::TempDir root;
    std::map<std::string, Bytes> songs;
    uint32_t seed = 60;
    for (const std::string& name : c.songs) {
      const std::string path = root / ("in/" + name);
      ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
      songs[name] = song_of(18, ++seed);
      zt::write_file(path, songs[name]);
    }
    ASSERT_EQ(::mkdir((root / "out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root / "out/s").c_str(), 0755), 0);
    if (c.before) c.before(root / "out");
    struct stat fifo_before = {};
    ::lstat((root / "out/x.RCP").c_str(), &fifo_before);
    std::vector<std::string> args = {"--out-dir", "out", "--jobs", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    zt::RunResult r = zt::run_binary(args, root.path, root.path);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string lines;
    for (const auto& [song, reason] : c.lines) lines += "in/" + song + ": " + reason + "\n";
    EXPECT_EQ(r.err, lines);
    EXPECT_EQ(r.out.rfind(c.summary + " in ", 0), 0u) << r.out;
    for (const auto& [output, song] : c.outputs) {
      const std::string path = root / ("out/" + output);
      if (song.empty()) {
        struct stat now = {};
        ASSERT_EQ(::lstat(path.c_str(), &now), 0) << output;
        if (S_ISREG(now.st_mode)) EXPECT_EQ(zt::read_file(path), OLD) << output;
        else EXPECT_EQ(now.st_ino, fifo_before.st_ino) << output << " was replaced";
      } else {
        EXPECT_EQ(zt::read_file(path), single_form(songs[song], ext_of(song), {})) << output;
      }
    }
    std::vector<std::string> want;
    for (const auto& [output, song] : c.outputs) want.push_back(output);
    std::sort(want.begin(), want.end());
    std::vector<std::string> got = files_below(root / "out");
    EXPECT_EQ(got, want) << "nothing else in out/, no temporary";
  }
}

// A name that is not UTF-8 (a Shift-JIS name, say) still makes a line of
// valid JSON: the name readable, each byte that is no part of a character
// shown as U+FFFD, and byte for byte in a field of its own.
TEST(Batch, JsonLinesOfAnyName) {
  const std::string R = "\xef\xbf\xbd";  // U+FFFD
  struct Case {
    std::string name;      // of the song, below in/
    std::string readable;  // its "input" below in/, in UTF-8; empty: the name itself, and no bytes field
  };
  const Case cases[] = {
      {"plain.rcp", ""},
      {"\xe3\x82\xbd\xe3\x83\xb3\xe3\x82\xb0.rcp", ""},  // ソング in UTF-8
      {"tab\there \"q\" \\ \x7f.rcp", ""},
      {"\x83\x5c\x83\x93\x83\x4f.rcp", R + "\\" + R + R + R + "O.rcp"},  // ソング in Shift-JIS
      // An overlong form, a surrogate, past U+10FFFF, a character cut short.
      {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xe3\x82.rcp",
       R + R + " " + R + R + R + " " + R + R + R + R + " " + R + R + ".rcp"},
  };
  zt::TempDir root;
  ASSERT_EQ(::mkdir((root / "in").c_str(), 0755), 0);
  for (const Case& c : cases) zt::write_file(root / ("in/" + c.name), song_of(18, 70));
  zt::RunResult r = zt::run_binary({"--out-dir", "out", "--report=json", "in"}, root.path, root.path);
  ASSERT_EQ(r.status, 0) << r.err;
  zt::write_file(root / "lines", Bytes(r.out.begin(), r.out.end()));
  // Each line read by a strict JSON reader, printed back as the hex of its
  // "input", of its "input_bytes" (or -) and of the bytes of its output.
  const std::string check =
      "python3 -c 'import json,sys\n"
      "for l in open(\"lines\", encoding=\"utf-8\", errors=\"strict\"):\n"
      "  o = json.loads(l)\n"
      "  assert o[\"status\"] == \"converted\" and o[\"input_timebase\"] == 48, o\n"
      "  print(o[\"input\"].encode().hex(), o.get(\"input_bytes\", \"-\"), "
      "o.get(\"output_bytes\", o[\"output\"].encode().hex()))' >parsed";
  ASSERT_EQ(std::system(("cd '" + root.path + "' && " + check).c_str()), 0) << r.out;
  const Bytes parsed = zt::read_file(root / "parsed");
  const auto hex_of = [](const std::string& text) {
    std::string hex;
    char two[3];
    for (unsigned char ch : text) {
      std::snprintf(two, sizeof two, "%02x", ch);
      hex += two;
    }
    return hex;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex_of(c.name));
    const std::string input = "in/" + c.name, output = "out/" + c.name.substr(0, c.name.size() - 4) + ".RCP";
    const std::string want = hex_of(c.readable.empty() ? input : "in/" + c.readable) + " " +
                             (c.readable.empty() ? "-" : hex_of(input)) + " " + hex_of(output) + "\n";
    EXPECT_NE(std::string(parsed.begin(), parsed.end()).find(want), std::string::npos)
        << want << std::string(parsed.begin(), parsed.end());
    EXPECT_TRUE(zt::file_exists(root / output));
  }
}

}  // namespace

namespace {

// An unused user and group id, for running as a user with limits of its own.
uid_t unused_id(uid_t from) {
  for (uid_t id = from; id < from + 5000; ++id) {
    if (!::getpwuid(id) && !::getgrgid(static_cast<gid_t>(id))) return id;
  }
  return 0;
}

// Few descriptors or few threads: the outputs in flight fit the descriptors
// this run has, so every song converts; where too few are left, each song
// that cannot be opened or written says too many files are open (and the
// fix), and every song is converted or counted. With fewer threads than
// asked for the run goes on; with none it says so, status 1.
TEST(Batch, FewDescriptorsOrThreads) {
  struct Case {
    const char* what;
    rlim_t files;     // RLIMIT_NOFILE (0: as it is)
    int left;         // descriptors left free when the run starts (-1: as the limit leaves them)
    rlim_t threads;   // RLIMIT_NPROC of a user of its own (0: as it is, the test's user)
    const char* jobs;
    int status;       // -1: 1 when some song failed, else 0
    bool all_converted;
  };
  const Case cases[] = {
      {"64 descriptors, 40 jobs", 64, -1, 0, "40", 0, true},
      {"24 descriptors, one job", 24, -1, 0, "1", 0, true},
      {"2 descriptors left", 64, 2, 0, "4", 1, false},
      {"3 descriptors left", 64, 3, 0, "4", -1, false},
      {"threads for three workers, 40 jobs", 0, -1, 4, "40", 0, true},
      {"no thread at all", 0, -1, 1, "4", 1, false},
  };
  CLocale c_locale;
  const std::string too_many = "too many files are open: raise the limit (ulimit -n) or give fewer --jobs";
  const Bytes song = song_of(18, 80, 10), want = single_form(song, ".RCP", {});
  constexpr long SONGS = 90;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.threads && ::geteuid() != 0) continue;  // RLIMIT_NPROC binds only a user that is not root
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' own checks open a pipe, and the leak check at the end
    // needs a thread: starved of either, they report errors of their own.
    if (c.left >= 0 || c.threads == 1) continue;
#endif
    zt::TempDir root;
    ASSERT_EQ(::chmod(root.path.c_str(), 0755), 0);
    for (int f = 0; f < 3; ++f) {
      const std::string dir = root / ("in/f" + std::to_string(f));
      ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
      for (int i = 0; i < SONGS / 3; ++i) zt::write_file(dir + "/s" + std::to_string(i) + ".RCP", song);
    }
    const uid_t user = c.threads ? unused_id(54600) : 0;
    if (user) {
      ASSERT_EQ(::chown(root.path.c_str(), user, user), 0);
    }
    zt::Child child = zt::start_binary_as({"--out-dir", "out", "--jobs", c.jobs, "in"}, "", root.path, [&] {
      struct rlimit lim;
      if (c.files) {
        lim.rlim_cur = lim.rlim_max = c.files;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
      }
      if (c.left >= 0) {
        // Inherited descriptors fill the table but for `left` of them.
        std::vector<int> held;
        for (int fd; (fd = ::dup(2)) >= 0;) held.push_back(fd);
        for (int i = 0; i < c.left && !held.empty(); ++i) {
          ::close(held.back());
          held.pop_back();
        }
      }
      if (user) {
        lim.rlim_cur = lim.rlim_max = c.threads;
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setrlimit(RLIMIT_NPROC, &lim) != 0 ||
            ::setuid(user) != 0) {
          return false;
        }
      }
      return true;
    });
    zt::RunResult r = zt::finish_binary_within(child, 60);
    long converted = -1, skipped = -1, failed = -1;
    const bool summary = std::sscanf(r.out.c_str(), "%ld converted, %ld skipped, %ld failed in ", &converted, &skipped,
                                     &failed) == 3;
    if (c.threads == 1) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err,
                "\nNo thread could be started for the conversion: too many processes or too little memory (see "
                "ulimit -u and ulimit -v).\n");
      EXPECT_FALSE(summary) << r.out;
      EXPECT_TRUE(files_below(root / "out").empty());
      continue;
    }
    ASSERT_TRUE(summary) << r.out << r.err;
    EXPECT_EQ(r.status, c.status >= 0 ? c.status : failed > 0 ? 1 : 0) << r.err;
    EXPECT_EQ(skipped, 0);
    if (c.all_converted) {
      EXPECT_EQ(converted, SONGS) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_GT(failed, 0);
      // Each line names a song or a folder (of SONGS / 3 songs) and the
      // want of descriptors; each song is converted or in a line.
      long lines = 0, songs_told = 0;
      for (size_t at = 0; at < r.err.size(); ++lines) {
        const size_t end = r.err.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string l = r.err.substr(at, end - at), name = l.substr(0, l.find(": "));
        EXPECT_EQ(l.substr(name.size() + 2), too_many) << l;
        songs_told += name.size() > 4 && name.compare(name.size() - 4, 4, ".RCP") == 0 ? 1 : SONGS / 3;
        at = end + 1;
      }
      EXPECT_EQ(lines, failed);
      EXPECT_EQ(converted + songs_told, SONGS);
    }
    for (const std::string& f : files_below(root / "out")) EXPECT_EQ(zt::read_file(root / ("out/" + f)), want) << f;
    EXPECT_EQ(static_cast<long>(files_below(root / "out").size()), converted) << "no temporary left";
  }
}

}  // namespace
