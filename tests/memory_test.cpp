// The memory a conversion with a report takes, on songs of a few kilobytes
// whose repeats and same-measure references play out to billions of events,
// and on the largest songs there are: the peak resident size of each run, as
// the kernel counts it for the child (wait4's ru_maxrss), stays under 64 MiB
// and a small multiple of the song's size, while the conversion itself still
// succeeds and is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/passes.h"
#include "support/song_gen.h"
#include "support/songs.h"

namespace {

using zt::Bytes;

// Everything the address sanitizer adds (its shadow, its quarantine) is
// counted too: the bound holds for the program as built for users.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

struct Peak {
  int status = -1;
  long kib = 0;  // peak resident size
};

// Runs `program` with `args`, its output thrown away, in `cwd`.
Peak peak_of(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  Peak p;
  int status = 0;
  struct rusage usage {};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    p.kib = usage.ru_maxrss;
  }
  return p;
}

struct ChildRun {
  std::string what;
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
};

// Each run succeeds within `bound_kib`.
void expect_bounded(const std::vector<ChildRun>& runs, long bound_kib) {
  for (const ChildRun& r : runs) {
    const Peak p = peak_of(r.program, r.args, r.cwd);
    EXPECT_EQ(p.status, 0) << r.what;
    EXPECT_LT(p.kib, bound_kib) << r.what;
    std::printf("%-48s %7ld KiB\n", r.what.c_str(), p.kib);
  }
}

// Four repeats of 255 inside one another around one note: 4.2 billion notes
// played out, too many to compare.
Bytes nested_repeats() {
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track(zt::cat({zt::times(4, zt::REPEAT_START), {{0x3C, 48, 40, 100}},
                                 zt::times(4, zt::repeat_end(255)), {zt::END}}));
  return zt::song(tracks);
}

// A block of 500 notes, each of its own key and velocity, played 255 times:
// 127,500 notes a side, all compared (within the budget), the most a report
// of a song this small holds.
Bytes long_block() {
  std::vector<zt::Event> events{zt::REPEAT_START};
  for (int k = 0; k < 500; ++k) events.push_back({static_cast<uint8_t>(k % 128), 1, 1, static_cast<uint8_t>(1 + k % 127)});
  events.push_back(zt::repeat_end(255));
  events.push_back(zt::END);
  std::vector<Bytes> tracks = zt::empty_tracks(18);
  tracks[0] = zt::track(events);
  return zt::song(tracks);
}

// 36 full tracks of 16,300 events, each stored as it plays: the largest song
// there is, 2.3 MB. With steps and gates short enough (`fits_everywhere`)
// every event stays one event at every timebase.
Bytes largest_song(bool fits_everywhere) {
  zt::SongGenOptions o;
  o.seed = 7;
  o.tracks = 36;
  o.events_per_track = o.max_expanded_events = 16300;
  o.steer = o.same_measure = o.repeats = false;
  o.max_step = fits_everywhere ? 19 : 48;
  o.max_gate = fits_everywhere ? 25 : 127;
  return zt::generate_song(o);
}

TEST(Memory, ReportsOfSongsThatPlayOutToBillionsOfEventsStayBounded) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's own memory would be counted";
  zt::TempDir dir;
  const std::string in = dir / "in";
  ASSERT_EQ(::mkdir(in.c_str(), 0700), 0);
  zt::write_file(in + "/NEST.RCP", nested_repeats());
  zt::write_file(in + "/BLOCK.RCP", long_block());
  std::vector<std::string> songs{"NEST", "BLOCK"};
  std::vector<std::string> corpus;  // the fuzz target's inputs, its first byte the options
  size_t largest = nested_repeats().size();
  for (int k = 1; k <= 3; ++k) {
    const std::string input = std::string(ZANTO_SOURCE_DIR) + "/fuzz/corpus/memory_rn_notes_t240_" + std::to_string(k);
    const Bytes bytes = zt::read_file(input);
    ASSERT_GT(bytes.size(), 1414u) << input;
    const std::string name = "F" + std::to_string(k);
    zt::write_file(in + "/" + name + ".R36", Bytes(bytes.begin() + 1, bytes.end()));
    songs.push_back(name);
    corpus.push_back(input);
    largest = std::max(largest, bytes.size());
  }
  const long bound_kib = 64 * 1024 + static_cast<long>(8 * largest / 1024);

  std::vector<ChildRun> runs;
  for (const std::string& song : songs) {
    for (const char* form : {"--report", "--report=json", "--report=notes"}) {
      // (The fuzz target's songs are too large for 480.)
      for (const char* timebase : {"-t240", "-t480"}) {
        if (song[0] == 'F' && std::string(timebase) == "-t480") continue;
        runs.push_back({song + " " + form + " -rn " + timebase, ZANTO_BINARY, {form, "-rn", timebase, song}, in});
      }
    }
    for (const char* form : {"--report=timebases", "--report=timebases-json"}) {
      runs.push_back({song + " " + form + " -rn", ZANTO_BINARY, {form, "-rn", song}, in});
    }
  }
  // The folder form over all four, and the library with its notes report.
  runs.push_back({"folder form --report=json -rn -t240", ZANTO_BINARY,
                  {"--out-dir", "out", "--report=json", "-rn", "-t240", "in"}, dir.path});
  runs.push_back({"library, every note reported", ZANTO_FUZZ_REPLAY, corpus, dir.path});

  expect_bounded(runs, bound_kib);
  // The folder form wrote every song although none could be compared.
  for (const std::string& song : songs) {
    EXPECT_TRUE(zt::file_exists(dir / ("out/" + song + (song[0] == 'F' ? ".R36" : ".RCP")))) << song;
  }
}

// The largest songs: every report of one that fits at 96 and no higher, a
// report of every note (17 MB of text) among them, from the command line and
// the library; the table of every timebase of one that fits at all eleven,
// and its reports at 60, where nearly every one of its 419,000 notes is
// listed as a change (53 MB of JSON), mended or not, from the command line
// and the folder form.
TEST(Memory, ReportsOfTheLargestSongsStayBounded) {
  if (SANITIZED) GTEST_SKIP() << "a sanitizer's own memory would be counted";
  zt::TempDir dir;
  const Bytes big = largest_song(false);
  zt::write_file(dir / "BIG.R36", big);
  zt::write_file(dir / "ALL.R36", largest_song(true));
  // The fuzz target's input: its options (the notes report, .R36, -t96), then the song.
  Bytes replay(1 + big.size(), 0x20 | 0x40 | 2);
  std::copy(big.begin(), big.end(), replay.begin() + 1);
  zt::write_file(dir / "replay", replay);
  std::vector<ChildRun> runs;
  for (const char* form : {"--report", "--report=json", "--report=notes"}) {
    runs.push_back({std::string("BIG ") + form, ZANTO_BINARY, {form, "BIG"}, dir.path});
  }
  for (const char* form : {"--report=timebases", "--report=timebases-json"}) {
    runs.push_back({std::string("ALL ") + form, ZANTO_BINARY, {form, "ALL"}, dir.path});
  }
  for (const char* form : {"--report", "--report=json", "--report=notes"}) {
    runs.push_back({std::string("ALL ") + form + " -t60", ZANTO_BINARY, {form, "-t60", "ALL"}, dir.path});
    runs.push_back({std::string("ALL ") + form + " --mend -t60", ZANTO_BINARY, {form, "--mend", "-t60", "ALL"}, dir.path});
  }
  const std::string folder = dir / "in";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  zt::write_file(folder + "/ALL.R36", largest_song(true));
  runs.push_back({"folder form, ALL --report=json --mend -t60", ZANTO_BINARY,
                  {"--out-dir", "out", "--report=json", "--mend", "-t60", "in"}, dir.path});
  runs.push_back({"library, every note of BIG reported", ZANTO_FUZZ_REPLAY, {dir / "replay"}, dir.path});
  expect_bounded(runs, 64 * 1024 + static_cast<long>(8 * big.size() / 1024));
}

}  // namespace
