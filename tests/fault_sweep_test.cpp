// Every call a run makes through the platform layer, failed in turn: once,
// and from that call on (as a full disk or a dead device would). Whatever
// fails, the run either succeeds with the complete song or ends with 1 and a
// message, leaves no work file and no temporary, and after a failure the
// input and an existing output are as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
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
  Bytes song;
  std::vector<std::string> options;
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

struct Outcome {
  zt::RunResult run;
  bool fired = false;
  Bytes input, output;
  std::vector<std::string> dir_files, tmp_files;
};

// One run of the scenario in fresh directories; `arm` sets the seam up.
template <class Arm>
Outcome run_scenario(const Scenario& s, Arm arm) {
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", s.song);
  if (s.existing_output) zt::write_file(dir / "OUT.RCP", OLD_OUTPUT);
  std::vector<std::string> args = s.options;
  args.push_back(dir / "SONG");
  args.push_back(dir / (s.in_place ? "SONG" : "OUT"));
  arm();
  Outcome o;
  o.run = zt::run_in_process(args, tmp.path);
  o.fired = zanto::fault_fired();
  zanto::fault_disarm();
  o.input = zt::read_file(dir / "SONG.RCP");
  if (!s.in_place && zt::file_exists(dir / "OUT.RCP")) o.output = zt::read_file(dir / "OUT.RCP");
  o.dir_files = dir.files();
  o.tmp_files = tmp.files();
  return o;
}

const Scenario SCENARIOS[] = {
    {"18 tracks over an existing output", small_song(18, 11), {"-t192"}, false, true},
    {"36 tracks, -rn, -t480, to a new output", small_song(36, 12), {"-rn", "-t480"}, false, false},
    {"18 tracks, -t60, in place", small_song(18, 13), {"-t60"}, true, false},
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
  Outcome clean = run_scenario(s, [] { zanto::fault_record_start(); });
  // fault_disarm() ends the recording; the list stays until the next arming.
  const std::vector<zanto::FaultRecord> calls = zanto::fault_recorded();
  ASSERT_EQ(clean.run.status, 0) << clean.run.err;
  ASSERT_FALSE(calls.empty());
  const Bytes song_out = s.in_place ? clean.input : clean.output;
  const std::vector<std::string> files_after = clean.dir_files;
  const std::vector<std::string> files_before =
      s.existing_output || s.in_place ? files_after : std::vector<std::string>{"SONG.RCP"};

  long injected = 0, succeeded = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    for (bool persistent : {false, true}) {
      // A disk that can never remove anything cannot be cleaned up after, nor
      // one where no name can be looked at: a file is removed only once it
      // is seen to be this run's.
      if (persistent && cannot_clean_up(calls[i].call)) continue;
      Outcome o = run_scenario(s, [&] { zanto::fault_arm_any(static_cast<long>(i + 1), persistent); });
      std::string where = std::string(persistent ? "from " : "at ") + calls[i].call +
                          " #" + std::to_string(i + 1) + " on " + calls[i].path;
      ++injected;
      ASSERT_TRUE(o.fired) << where << ": the run made other calls than the clean one";
      EXPECT_TRUE(o.tmp_files.empty()) << where;
      if (o.run.status == 0) {
        ++succeeded;
        EXPECT_EQ(o.run.err, "") << where;
        EXPECT_EQ(s.in_place ? o.input : o.output, song_out) << where;
        EXPECT_EQ(o.dir_files, files_after) << where;
      } else {
        EXPECT_EQ(o.run.status, 1) << where;
        EXPECT_NE(o.run.err, "") << where;
        EXPECT_EQ(o.input, s.song) << where;
        if (s.existing_output) {
          EXPECT_EQ(o.output, OLD_OUTPUT) << where;
        }
        EXPECT_EQ(o.dir_files, files_before) << where;
      }
      if (testing::Test::HasFailure()) return;
    }
  }
  std::printf("fault sweep, %s: %zu calls recorded, %ld faults injected, %ld of those runs succeeded\n", s.name,
              calls.size(), injected, succeeded);
  RecordProperty("calls_recorded", std::to_string(calls.size()));
  RecordProperty("faults_injected", std::to_string(injected));
}

INSTANTIATE_TEST_SUITE_P(Songs, FaultSweep, testing::Range(0, 3));

}  // namespace
