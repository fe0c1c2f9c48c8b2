// Every call a run makes through the platform layer's table of system calls,
// failed in turn: once, and from that call on (as a full disk or a dead device
// would), for a song given by name and for a folder. Whatever fails, the run
// either succeeds with the complete songs or ends with 1 and a message, leaves
// no work file and no temporary, the inputs are as they were, and each output
// is the complete song or what was there before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <cstdlib>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/fault.h"
#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"

namespace {

using zt::Bytes;

struct Scenario {
  const char* name;
  std::vector<Bytes> songs;  // one for a song given by name; more for a folder
  std::vector<std::string> options;
  bool folder;           // the folder form: songs in in/, outputs to out/
  bool in_place;         // the output name is the input's
  bool existing_output;  // an output file is there before the run
};

const Bytes OLD_OUTPUT = {'o', 'l', 'd', '\n'};

Bytes small_song(int tracks, uint32_t seed) {
  zt::SongGenOptions o;
  o.seed = seed;
  o.tracks = tracks;
  o.busy_tracks = 1;
  o.events_per_track = 14;
  return zt::generate_song(o);
}

// The names of the songs and of their outputs, below the run's directory.
struct Names {
  std::vector<std::string> inputs, outputs;
};
Names names_of(const Scenario& s) {
  if (!s.folder) return {{"SONG.RCP"}, {s.in_place ? "SONG.RCP" : "OUT.RCP"}};
  Names n;
  for (size_t i = 0; i < s.songs.size(); ++i) {
    const std::string name = std::string(1, static_cast<char>('A' + i)) + (i % 2 ? ".R36" : ".RCP");
    n.inputs.push_back("in/" + name);
    n.outputs.push_back("out/" + name);
  }
  return n;
}

// The directories of one run, with its songs (and the old output) written.
struct Stage {
  zt::TempDir dir, tmp;
  explicit Stage(const Scenario& s) {
    const Names n = names_of(s);
    if (s.folder) {
      EXPECT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
      EXPECT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
    }
    for (size_t i = 0; i < s.songs.size(); ++i) zt::write_file(dir / n.inputs[i], s.songs[i]);
    if (s.existing_output) zt::write_file(dir / n.outputs[0], OLD_OUTPUT);
  }
};

// A song written within the current tick of the clock that stamps files is
// looked at again until the tick is over, a number of calls that varies with
// the moment: the runs start after it, so that each makes the same calls.
void past_the_clock_tick() {
#if defined(CLOCK_REALTIME_COARSE)
  struct timespec written, now;
  ::clock_gettime(CLOCK_REALTIME, &written);
  do {
    ::usleep(200);
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < written.tv_sec || (now.tv_sec == written.tv_sec && now.tv_nsec <= written.tv_nsec));
#endif
}

// Files of a directory and its folders, as paths below it, sorted.
std::vector<std::string> files_below(const std::string& dir, const std::string& prefix = {}) {
  std::vector<std::string> found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        for (const std::string& f : files_below(dir + "/" + name, prefix + name + "/")) found.push_back(f);
      } else {
        found.push_back(prefix + name);
      }
    }
    ::closedir(d);
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct Outcome {
  zt::RunResult run;
  bool fired = false;
  zanto::FaultRecord fired_at;
  std::vector<Bytes> inputs;
  std::vector<std::optional<Bytes>> outputs;  // none: absent
  std::vector<std::string> dir_files, tmp_files;
};

// One run of the scenario in its prepared directories; `arm` sets the seam up.
template <class Arm>
Outcome run_scenario(const Scenario& s, Stage& stage, Arm arm) {
  const Names n = names_of(s);
  const zt::TempDir& dir = stage.dir;
  std::vector<std::string> args = s.options;
  if (s.folder) {
    for (const char* a : {"--out-dir", "", "--jobs", "1", ""}) args.push_back(a);
    args[args.size() - 4] = dir / "out";
    args.back() = dir / "in";
  } else {
    args.push_back(dir / "SONG");
    args.push_back(dir / (s.in_place ? "SONG" : "OUT"));
  }
  arm();
  Outcome o;
  o.run = zt::run_in_process(args, stage.tmp.path);
  o.fired = zanto::fault_fired();
  o.fired_at = zanto::fault_fired_call();
  zanto::fault_disarm();
  for (const std::string& in : n.inputs) o.inputs.push_back(zt::read_file(dir / in));
  for (const std::string& out : n.outputs) {
    o.outputs.push_back(zt::file_exists(dir / out) ? std::optional<Bytes>(zt::read_file(dir / out)) : std::nullopt);
  }
  o.dir_files = files_below(dir.path);
  o.tmp_files = files_below(stage.tmp.path);
  return o;
}

const Scenario SCENARIOS[] = {
    {"18 tracks over an existing output", {small_song(18, 11)}, {"-t192"}, false, false, true},
    {"36 tracks, -rn, -t480, to a new output", {small_song(36, 12)}, {"-rn", "-t480"}, false, false, false},
    {"18 tracks, -t60, in place", {small_song(18, 13)}, {"-t60"}, false, true, false},
    {"a folder of two songs, one output there before, --overwrite",
     {small_song(18, 14), small_song(36, 15)}, {"-t96", "--overwrite"}, true, false, true},
};

class FaultSweep : public testing::TestWithParam<int> {};

bool cannot_clean_up(const std::string& call) {
  for (const char* c : {"unlink", "unlinkat", "lstat", "fstatat"}) {
    if (call == c) return true;
  }
  return false;
}

// tmpfs where there is one: the same files, without the disk's syncs.
struct FastTempDirs {
  std::string saved;
  bool had = false;
  FastTempDirs() {
    if (const char* v = std::getenv("TEST_TMPDIR")) saved = v, had = true;
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TEST_TMPDIR", "/dev/shm", 1);
  }
  ~FastTempDirs() {
    if (had) ::setenv("TEST_TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TEST_TMPDIR");
  }
};

TEST_P(FaultSweep, EveryCallFailedOnceAndFromThenOn) {
  FastTempDirs fast;
  const Scenario& s = SCENARIOS[GetParam()];
  // The first run of the process makes what later runs find made (the
  // messages' table, say): the calls are recorded from the second on.
  Stage first(s), second(s);
  past_the_clock_tick();
  run_scenario(s, first, [] {});
  Outcome clean = run_scenario(s, second, [] { zanto::fault_record_start(); });
  // fault_disarm() ends the recording; the list stays until the next arming.
  const std::vector<zanto::FaultRecord> calls = zanto::fault_recorded();
  ASSERT_EQ(clean.run.status, 0) << clean.run.err;
  ASSERT_FALSE(calls.empty());
  const std::vector<std::optional<Bytes>> outputs_after = s.in_place ? std::vector<std::optional<Bytes>>{clean.inputs[0]}
                                                                     : clean.outputs;
  const std::vector<std::string> files_after = clean.dir_files;
  const Stage before(s);
  const std::vector<std::string> files_before = files_below(before.dir.path);

  // Runs are staged a number at a time, then wait out the clock's tick once.
  struct Run {
    size_t call;
    bool persistent;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < calls.size(); ++i) {
    for (bool persistent : {false, true}) {
      // A disk that can never remove anything cannot be cleaned up after, nor
      // one where no name can be looked at: a file is removed only once it
      // is seen to be this run's.
      if (!persistent || !cannot_clean_up(calls[i].call)) runs.push_back({i, persistent});
    }
  }
  constexpr size_t STAGED = 64;
  long succeeded = 0;
  for (size_t from = 0; from < runs.size(); from += STAGED) {
    std::vector<std::unique_ptr<Stage>> stages;
    for (size_t k = from; k < runs.size() && k < from + STAGED; ++k) stages.push_back(std::make_unique<Stage>(s));
    past_the_clock_tick();
    for (size_t k = from; k < runs.size() && k < from + STAGED; ++k) {
      const size_t i = runs[k].call;
      const bool persistent = runs[k].persistent;
      Outcome o = run_scenario(s, *stages[k - from], [&] { zanto::fault_arm_any(static_cast<long>(i + 1), persistent); });
      std::string where = std::string(persistent ? "from " : "at ") + calls[i].call + " #" + std::to_string(i + 1) +
                          " on " + calls[i].path;
      ASSERT_TRUE(o.fired) << where << ": the run made other calls than the clean one";
      ASSERT_EQ(o.fired_at.call, calls[i].call) << where << ": the run made other calls than the clean one";
      EXPECT_TRUE(o.tmp_files.empty()) << where;
      EXPECT_EQ(o.inputs, s.in_place && o.run.status == 0 ? clean.inputs : s.songs) << where;
      if (o.run.status == 0) {
        ++succeeded;
        EXPECT_EQ(o.run.err, "") << where;
        EXPECT_EQ(s.in_place ? std::vector<std::optional<Bytes>>{o.inputs[0]} : o.outputs, outputs_after) << where;
        EXPECT_EQ(o.dir_files, files_after) << where;
      } else {
        EXPECT_EQ(o.run.status, 1) << where;
        EXPECT_NE(o.run.err, "") << where;
        // Each output whole or as it was; in the folder form, some songs may be done.
        for (size_t j = 0; j < o.outputs.size() && !s.in_place; ++j) {
          const std::optional<Bytes> was =
              s.existing_output && j == 0 ? std::optional<Bytes>(OLD_OUTPUT) : std::nullopt;
          if (!s.folder || o.outputs[j] != outputs_after[j]) {
            EXPECT_EQ(o.outputs[j], was) << where << ", output " << j;
          }
        }
        if (!s.folder) {
          EXPECT_EQ(o.dir_files, files_before) << where;
        }
        for (const std::string& f : o.dir_files) {
          EXPECT_NE(std::find(files_after.begin(), files_after.end(), f), files_after.end()) << where << ": " << f << " is left";
        }
      }
      if (testing::Test::HasFailure()) return;
    }
  }
  std::string rows;
  for (const zanto::FaultRecord& c : calls) {
    if ((" " + rows + " ").find(" " + c.call + " ") == std::string::npos) rows += (rows.empty() ? "" : " ") + c.call;
  }
  std::printf("fault sweep, %s: %zu calls recorded (%s), %zu faults injected, %ld of those runs succeeded\n", s.name,
              calls.size(), rows.c_str(), runs.size(), succeeded);
  RecordProperty("calls_recorded", std::to_string(calls.size()));
  RecordProperty("faults_injected", std::to_string(runs.size()));
}

INSTANTIATE_TEST_SUITE_P(Songs, FaultSweep, testing::Range(0, 4));

}  // namespace
