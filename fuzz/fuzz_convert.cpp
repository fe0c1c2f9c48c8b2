// Fuzz target: one whole conversion, in this process, of the input taken as
// a song file. The first byte picks the options: its low four bits modulo 12
// the timebase (0 none, else one of the eleven), its top bit -rn, bit 6
// whether the song is named .R36 instead of .RCP. Every run works in a
// directory of its own, which is also TMP, and checks what every run must
// leave behind and, after a success, the form of the converted song.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DZANTO_FUZZ=ON -DZANTO_TESTS=OFF
//   cmake --build build-fuzz --target zanto_fuzz
//   TEST_TMPDIR=/dev/shm build-fuzz/zanto_fuzz -dict=fuzz/zanto.dict -max_total_time=1800 NEW_DIR fuzz/corpus
//
// libFuzzer writes what it finds into the first directory; fuzz/corpus holds
// the seeds (fuzz/make_corpus.py) and every input that once failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/entry.h"
#include "platform/console.h"
#include "song/song_format.h"

namespace {

const char* const timebase_options[] = {nullptr, "-t60",  "-t96",  "-t120", "-t144", "-t192",
                                        "-t240", "-t288", "-t336", "-t384", "-t432", "-t480"};
const int timebases[] = {96, 60, 96, 120, 144, 192, 240, 288, 336, 384, 432, 480};

const std::string& work_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TEST_TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/zanto-fuzz-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    std::string d = std::string(buf.data()) + "/";
    static std::string cleanup_dir = d;
    std::atexit([] { ::rmdir(cleanup_dir.c_str()); });
    return d;
  }();
  return dir;
}

std::vector<std::string> dir_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_convert: %s %s\n", what, detail.c_str());
  std::abort();
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

// What every converted song must be, whatever its input: the song header,
// then tracks that each hold their own size in their length field, open with
// the timebase comment, carry no step above 192 on a note or command, and
// end with their end-of-track event, with nothing after the last one.
void check_output(const std::vector<uint8_t>& song, int timebase) {
  char text[24];
  std::snprintf(text, sizeof text, "TIMEBASE %03d        ", timebase);
  if (song.size() < 1414) fail("output shorter than its header", std::to_string(song.size()));
  size_t pos = 1414;
  int track = 0;
  while (pos < song.size()) {
    ++track;
    size_t start = pos;
    if (pos + 44 + 44 > song.size()) fail("output track cut short:", std::to_string(track));
    pos += 44;
    for (int k = 0; k < 10; ++k, pos += 4) {
      const uint8_t want[4] = {static_cast<uint8_t>(k == 0 ? 0xF6 : 0xF7), 0, static_cast<uint8_t>(text[2 * k]),
                               static_cast<uint8_t>(text[2 * k + 1])};
      if (std::memcmp(&song[pos], want, 4) != 0) fail("no timebase comment at the start of track", std::to_string(track));
    }
    for (;; pos += 4) {
      if (pos + 4 > song.size()) fail("output track without its end:", std::to_string(track));
      uint8_t code = song[pos];
      if (code == 0xFE) break;
      if (!zanto::takes_no_time(code) && song[pos + 1] > 192) fail("step above 192 in track", std::to_string(track));
    }
    pos += 4;
    size_t length = song[start] | (song[start + 1] << 8);
    if (length != pos - start) fail("length field differs from the size of track", std::to_string(track));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& dir = work_dir();
  uint8_t pick = data[0];
  std::string ext = (pick & 0x40) ? ".R36" : ".RCP";
  std::string input = dir + "in" + ext;
  std::string output = dir + "out" + ext;

  if (std::FILE* f = std::fopen(input.c_str(), "wb")) {
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    std::fclose(f);
  } else {
    std::abort();
  }

  std::vector<const char*> argv{"zanto"};
  if (const char* tb = timebase_options[(pick & 0x0F) % 12]) argv.push_back(tb);
  if (pick & 0x80) argv.push_back("-rn");
  std::string in_arg = dir + "in", out_arg = dir + "out";
  argv.push_back(in_arg.c_str());
  argv.push_back(out_arg.c_str());
  argv.push_back(nullptr);

  ::setenv("TMP", dir.c_str(), 1);
  std::string out, err;
  zanto::console_capture(&out, &err, nullptr);
  int status = zanto::zanto_main(static_cast<int>(argv.size() - 1), argv.data());
  zanto::console_release();

  if (status != 0 && status != 1) fail("exit status neither 0 nor 1:", std::to_string(status));
  if (status == 0 && !err.empty()) fail("success with a message:", err);
  if (status == 1 && err.empty()) fail("failure without a message", "");
  // Success leaves the input and the output; a failure may leave a partial
  // output; no run leaves a work file.
  for (const std::string& name : dir_files(dir)) {
    if (name != "in" + ext && name != "out" + ext) fail("work file left behind:", name);
  }
  if (status == 0) check_output(read_all(output), timebases[(pick & 0x0F) % 12]);
  std::remove(input.c_str());
  std::remove(output.c_str());
  return 0;
}
