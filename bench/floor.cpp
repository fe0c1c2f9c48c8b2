// The floor of the program's design, for the benchmark: the file work of a
// conversion with no work per record. For a song of N tracks it writes the
// header work file and, per track, the work files of passes 1 to 4 (each the
// track's bytes, each read back whole before the next is written, then
// deleted), then the output as a temporary beside it, synced and renamed
// over the name, and the directory synced. Usage: zanto_floor SONG TMP OUT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t SONG_HEADER = 1414;

bool write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w, n -= static_cast<size_t>(w);
  }
  return true;
}

bool put(const std::string& path, const unsigned char* p, size_t n) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, p, n);
  return ::close(fd) == 0 && ok;
}

bool take(const std::string& path, std::vector<unsigned char>& into) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ::close(fd), false;
  into.resize(static_cast<size_t>(st.st_size));
  ssize_t got = ::read(fd, into.data(), into.size());
  ::close(fd);
  return got == st.st_size && ::unlink(path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SONG TMP OUT\n", argv[0]);
    return 2;
  }
  const std::string tmp = argv[2], out = argv[3];
  std::vector<unsigned char> song;
  {
    int fd = ::open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
    song.resize(static_cast<size_t>(st.st_size));
    if (::read(fd, song.data(), song.size()) != st.st_size) return 1;
    ::close(fd);
  }
  if (song.size() < SONG_HEADER) return 1;
  // The tracks: the body cut in as many equal pieces as the header counts
  // tracks. The floor does nothing per record, so where they end is moot.
  const size_t count = song[486] == 0x24 ? 36 : 18;
  const size_t body = song.size() - SONG_HEADER;
  std::vector<std::pair<size_t, size_t>> tracks;
  for (size_t t = 0; t < count; ++t) {
    size_t from = SONG_HEADER + body * t / count, to = SONG_HEADER + body * (t + 1) / count;
    tracks.push_back({from, to - from});
  }
  const std::string header = tmp + "rcphdr.$$$";
  if (!put(header, song.data(), SONG_HEADER)) return 1;
  std::vector<unsigned char> buf;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const unsigned char* p = song.data() + tracks[t].first;
    size_t n = tracks[t].second;
    for (int stage = 1; stage <= 4; ++stage) {
      std::string path = tmp + "track" + std::to_string(t + 1) + "." + std::to_string(stage) + "$$";
      if (!put(path, p, n)) return 1;
      if (stage == 4) break;
      if (!take(path, buf)) return 1;
      p = buf.data();
    }
  }
  std::vector<unsigned char> whole;
  if (!take(header, whole)) return 1;
  for (size_t t = 0; t < tracks.size(); ++t) {
    if (!take(tmp + "track" + std::to_string(t + 1) + ".4$$", buf)) return 1;
    whole.insert(whole.end(), buf.begin(), buf.end());
  }
  std::string temp = out + ".tmpXXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return 1;
  bool ok = write_all(fd, whole.data(), whole.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok && ::rename(temp.c_str(), out.c_str()) == 0;
  std::string dir = out.substr(0, out.find_last_of('/') + 1);
  int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d >= 0) ::fsync(d), ::close(d);
  return ok ? 0 : 1;
}
