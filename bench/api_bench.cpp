// The library's conversion in memory against the command line's, on one
// song, side by side: in every round the song is converted once by
// zanto_convert_ex in this process (from its bytes, read before the rounds)
// and once by the program (`zanto SONG OUT`, work files beside the song).
// Prints the medians and the median of the per-round ratios with its 25th
// and 75th percentiles, and the load average before and after.
//   zanto_api_bench ZANTO SONG.RCP ROUNDS
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zanto.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

std::string load() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ZANTO SONG.RCP ROUNDS\n", argv[0]);
    return 2;
  }
  const std::string zanto = argv[1], song_path = argv[2];
  const int rounds = std::atoi(argv[3]);
  std::ifstream in(song_path, std::ios::binary);
  const std::vector<unsigned char> song((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string dir = song_path.substr(0, song_path.rfind('/') + 1);
  const std::string out = dir + "API-BENCH-OUT";
  const std::string tmp = "TMP=" + dir;
  std::printf("load average before: %s; %d rounds; song of %zu bytes\n", load().c_str(), rounds, song.size());
  std::vector<double> lib, cli, ratio;
  for (int r = 0; r < rounds; ++r) {
    double t0 = now();
    zanto_options options{song_path.c_str(), 0, 0, 0};
    zanto_result result;
    if (zanto_convert_ex(song.data(), song.size(), &options, &result) != 0) {
      std::fprintf(stderr, "library: %s\n", result.message);
      return 1;
    }
    zanto_result_free(&result);
    double t1 = now();
    const char* args[] = {zanto.c_str(), song_path.c_str(), out.c_str(), nullptr};
    const char* env[] = {tmp.c_str(), nullptr};
    pid_t pid;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    const int spawned =
        posix_spawn(&pid, zanto.c_str(), &quiet, nullptr, const_cast<char**>(args), const_cast<char**>(env));
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    double t2 = now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the program failed\n");
      return 1;
    }
    lib.push_back(t1 - t0);
    cli.push_back(t2 - t1);
    ratio.push_back((t1 - t0) / (t2 - t1));
  }
  std::remove((out + ".RCP").c_str());
  std::printf("library in memory: median %.2f ms; command line: median %.2f ms\n", 1e3 * quantile(lib, 0.5),
              1e3 * quantile(cli, 0.5));
  std::printf("library / command line: median %.3f (25th %.3f, 75th %.3f)\n", quantile(ratio, 0.5),
              quantile(ratio, 0.25), quantile(ratio, 0.75));
  std::printf("load average after: %s\n", load().c_str());
  return 0;
}
