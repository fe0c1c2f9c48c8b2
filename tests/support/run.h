// Runs of the program: in-process through its entry, with the console
// captured and TMP set, or as the built binary in a child process.
#pragma once

#include <string>
#include <vector>

namespace zt {

struct RunResult {
  int status = -1;
  std::string out;   // standard output
  std::string err;   // standard error
  std::string both;  // both, in the order written
};

// The program's entry in this process; `tmp` (may be empty) becomes TMP.
RunResult run_in_process(const std::vector<std::string>& args, const std::string& tmp);
// The built zanto binary in a child process with TMP set to `tmp` and the
// working directory `cwd` (if not empty). With `combined`, standard error goes
// into standard output, and `both` and `out` hold the two in order.
RunResult run_binary(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd = {},
                     bool combined = false);
// The same for the program at `binary` (an installed copy, say).
RunResult run_program(const std::string& binary, const std::vector<std::string>& args, const std::string& tmp,
                      const std::string& cwd = {}, bool combined = false);

// The banner as the program prints it on every run.
std::string banner();
std::string usage();

}  // namespace zt
