// Runs of the program: in-process through its entry, with the console
// captured and TMP set, or as the built binary in a child process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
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

// A started run of the binary, to be finished with finish_binary.
struct TempDir;
struct Child {
  pid_t pid = -1;
  bool combined = false;
  std::shared_ptr<TempDir> logs;  // where its two streams go
};
// Starts the binary like run_binary, without waiting for it.
Child start_binary(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd = {},
                   bool combined = false);
// The same for the program at `binary`.
Child start_program(const std::string& binary, const std::vector<std::string>& args, const std::string& tmp,
                    const std::string& cwd = {}, bool combined = false);
// The same, with `in_child` run in the child just before the program starts
// (to change its user, its limits or its environment); if it returns false
// the child ends with status 125.
Child start_binary_as(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd,
                      const std::function<bool()>& in_child);
// Waits for the child and answers what it printed and its exit status; a
// child ended by a signal has status 256 + the signal's number.
RunResult finish_binary(Child& child);
// The same, but a child still running after `seconds` is killed, and then
// the status is -2.
RunResult finish_binary_within(Child& child, double seconds);

// Sets TMP to `tmp`, or unsets it when `tmp` is empty.
void set_tmp(const std::string& tmp);

// The progress tags "T%02d " of tracks first to last, broken before T19.
std::string progress_tags(int first, int last);

// The banner as the program prints it on every run.
std::string banner();
std::string usage();

}  // namespace zt
