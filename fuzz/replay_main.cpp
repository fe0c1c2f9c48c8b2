// Runs the fuzz target once on every file of the directories (or files)
// named on the command line, without libFuzzer; any fault aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A path that stat cannot resolve counts as a file here, so a mistyped argument stays in the list
// and main stops on it as unreadable.
void collect(const std::string& path, std::vector<std::string>& files) {
  if (!is_dir(path)) {
    files.push_back(path);
    return;
  }
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      // The "." and ".." entries lead back to this directory and its parent, so following them
      // would recurse without end.
      if (name != "." && name != "..") collect(path + "/" + name, files);
    }
    ::closedir(d);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) collect(argv[i], files);
  // An empty list is a failure, so that a run over an empty corpus does not pass for a good one.
  if (files.empty()) {
    std::fprintf(stderr, "replay: no input files\n");
    return 1;
  }
  for (const std::string& path : files) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The return value carries nothing: the target reports a fault by aborting. An empty file
    // arrives as size 0, which it accepts at once.
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("replay: %zu inputs ran\n", files.size());
  return 0;
}
