// A run killed by SIGKILL at any moment: the input is the old song or the
// complete new one, a new output is absent or complete, no temporary is left
// beside it, and the next run of the same song succeeds and leaves no work
// file, whatever the killed run left there. A report killed at any moment
// leaves nothing at all.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/run.h"
#include "support/song_gen.h"
#include "support/songs.h"

namespace {

using zt::Bytes;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where outputs are written under a temporary name (no unnamed files), a
// SIGKILL can leave that temporary, "NAME.zanto-XXXXXX", beside the output;
// the next run on the same output removes it. Elsewhere none is ever left.
std::vector<std::string> without_dead_temporary(std::vector<std::string> files, const std::string& output) {
#if defined(ZANTO_NO_UNNAMED_FILES)
  std::erase_if(files, [&](const std::string& f) { return f.rfind(output + ".zanto-", 0) == 0; });
#else
  (void)output;
#endif
  return files;
}

TEST(Crash, KilledAtThirtyMoments) {
  zt::SongGenOptions o;
  o.seed = 77;
  o.tracks = 36;
  o.events_per_track = 3000;  // near the largest track that converts to 480
  const Bytes song = zt::generate_song(o);
  const std::vector<std::string> options = {"-t480"};

  // The converted song, and how long a whole run takes.
  Bytes expected;
  double whole = 0;
  {
    zt::TempDir dir, tmp;
    zt::write_file(dir / "SONG.RCP", song);
    auto start = std::chrono::steady_clock::now();
    zt::RunResult r = zt::run_binary({"-t480", dir / "SONG", dir / "OUT"}, tmp.path);
    whole = seconds_since(start);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expected = zt::read_file(dir / "OUT.RCP");
  }

  std::mt19937 rng(20261220);
  std::uniform_real_distribution<double> moment(0.0, whole);
  int killed = 0, finished = 0;
  for (bool in_place : {true, false}) {
    zt::TempDir dir, tmp;
    const std::string input = dir / "SONG.RCP", output = dir / "OUT.RCP";
    const std::vector<std::string> args = {"-t480", dir / "SONG", dir / (in_place ? "SONG" : "OUT")};
    for (int k = 0; k < 30; ++k) {
      double at = moment(rng);
      SCOPED_TRACE(std::string(in_place ? "in place" : "new output") + ", killed after " + std::to_string(at) + " s");
      zt::write_file(input, song);
      ::unlink(output.c_str());
      zt::Child child = zt::start_binary(args, tmp.path);
      ::usleep(static_cast<useconds_t>(at * 1e6));
      ::kill(child.pid, SIGKILL);
      zt::RunResult r = zt::finish_binary(child);
      (r.status == 256 + SIGKILL ? killed : finished)++;
      if (in_place) {
        Bytes now = zt::read_file(input);
        EXPECT_TRUE(now == song || now == expected) << "input of " << now.size() << " bytes";
        EXPECT_EQ(without_dead_temporary(dir.files(), "SONG.RCP"), std::vector<std::string>{"SONG.RCP"});
      } else {
        EXPECT_EQ(zt::read_file(input), song);
        if (zt::file_exists(output)) {
          EXPECT_TRUE(zt::read_file(output) == expected) << "output of " << zt::read_file(output).size() << " bytes";
        }
        std::vector<std::string> files = without_dead_temporary(dir.files(), "OUT.RCP");
        EXPECT_TRUE(files == std::vector<std::string>{"SONG.RCP"} ||
                    files == (std::vector<std::string>{"OUT.RCP", "SONG.RCP"}))
            << "a temporary left: " << files.size() << " files";
      }
      // The next run of the same song, on what the killed one left.
      zt::write_file(input, song);
      zt::RunResult next = zt::run_binary(args, tmp.path);
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(zt::read_file(in_place ? input : output), expected);
      EXPECT_EQ(tmp.files(), std::vector<std::string>{});
      const std::vector<std::string> left = in_place ? std::vector<std::string>{"SONG.RCP"}
                                                     : std::vector<std::string>{"OUT.RCP", "SONG.RCP"};
      EXPECT_EQ(dir.files(), left) << "the next run leaves no temporary";
      if (testing::Test::HasFailure()) return;
    }
  }
  std::printf("crash test: a whole run takes %.3f s; %d runs killed, %d finished first\n", whole, killed, finished);
  EXPECT_GE(killed, 10) << "the moments must fall inside the runs";
}

TEST(Crash, ReportKilledAtThirtyMomentsLeavesNothing) {
  zt::SongGenOptions o;
  o.seed = 78;
  o.tracks = 36;
  o.events_per_track = 3000;
  zt::TempDir dir, tmp;
  zt::write_file(dir / "SONG.RCP", zt::generate_song(o));
  const std::vector<std::string> args = {"--report=notes", "-t480", dir / "SONG"};
  auto start = std::chrono::steady_clock::now();
  zt::RunResult whole_run = zt::run_binary(args, tmp.path);
  const double whole = seconds_since(start);
  ASSERT_EQ(whole_run.status, 0) << whole_run.err;

  std::mt19937 rng(20261221);
  std::uniform_real_distribution<double> moment(0.0, whole);
  int killed = 0;
  for (int k = 0; k < 30; ++k) {
    double at = moment(rng);
    SCOPED_TRACE("report killed after " + std::to_string(at) + " s");
    zt::Child child = zt::start_binary(args, tmp.path, dir.path);
    ::usleep(static_cast<useconds_t>(at * 1e6));
    ::kill(child.pid, SIGKILL);
    zt::RunResult r = zt::finish_binary(child);
    killed += r.status == 256 + SIGKILL;
    EXPECT_EQ(tmp.files(), std::vector<std::string>{});
    EXPECT_EQ(dir.files(), std::vector<std::string>{"SONG.RCP"});
    if (testing::Test::HasFailure()) return;
  }
  std::printf("crash test: a whole report takes %.3f s; %d of 30 killed\n", whole, killed);
  EXPECT_GE(killed, 10) << "the moments must fall inside the runs";
}

}  // namespace
