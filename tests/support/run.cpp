/*
 * Runs the program either by calling zanto_main in this process or by fork and exec, and hands
 * back its status and printed text. The child-process starters all lead to start_program_with,
 * which sends the two streams to log files in a temporary directory held by the Child. A started
 * Child then goes to a finish function, which reaps it before reading those logs. TMP is changed
 * in the test process itself for in-process runs, but only in the child for the others.
 */
#include "support/run.h"

#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/entry.h"
#include "platform/console.h"
#include "support/songs.h"

namespace zt {

static Child start_program_with(const std::string& binary, const std::vector<std::string>& args,
                                const std::string& tmp, const std::string& cwd, bool combined,
                                const std::function<bool()>& in_child);

void set_tmp(const std::string& tmp) {
  if (tmp.empty()) ::unsetenv("TMP");
  else ::setenv("TMP", tmp.c_str(), 1);
}

RunResult run_in_process(const std::vector<std::string>& args, const std::string& tmp) {
  // The pointers borrow from args, which outlives the call. The closing null is not counted in
  // argc, hence the size less one below.
  std::vector<const char*> argv{"zanto"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  set_tmp(tmp);
  RunResult r;
  zanto::console_capture(&r.out, &r.err, &r.both);
  r.status = zanto::zanto_main(static_cast<int>(argv.size() - 1), argv.data());
  zanto::console_release();
  return r;
}

Child start_binary(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd,
                   bool combined) {
  return start_program(ZANTO_BINARY, args, tmp, cwd, combined);
}

Child start_program(const std::string& binary, const std::vector<std::string>& args, const std::string& tmp,
                    const std::string& cwd, bool combined) {
  return start_program_with(binary, args, tmp, cwd, combined, nullptr);
}

Child start_binary_as(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd,
                      const std::function<bool()>& in_child) {
  return start_program_with(ZANTO_BINARY, args, tmp, cwd, false, in_child);
}

static Child start_program_with(const std::string& binary, const std::vector<std::string>& args,
                                const std::string& tmp, const std::string& cwd, bool combined,
                                const std::function<bool()>& in_child) {
  Child child;
  child.combined = combined;
  // Shared ownership keeps the log directory until the last copy of the Child is gone.
  child.logs = std::make_shared<TempDir>();
  std::string out_path = *child.logs / "out", err_path = *child.logs / "err";
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    set_tmp(tmp);
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent. Status 126 means the directory change failed, 127 below that the program could not
    // be started.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Opened even when combined, so the err log exists and stays empty. Descriptor 2 then
    // duplicates the out descriptor, and the shared file offset keeps the writes in order.
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(combined ? out : err, 2);
    // Runs after the logs are opened, so a change of user or limits does not affect creating them.
    if (in_child && !in_child()) ::_exit(125);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  child.pid = pid;
  return child;
}

RunResult finish_binary(Child& child) { return finish_binary_within(child, -1); }

RunResult finish_binary_within(Child& child, double seconds) {
  int wstatus = 0;
  bool killed = false;
  if (seconds < 0) {
    ::waitpid(child.pid, &wstatus, 0);
  } else {
    // waitpid answers 0 while the child runs. Time is counted in sleeps of 10 ms, not read from a
    // clock, so the limit is approximate.
    for (double waited = 0; ::waitpid(child.pid, &wstatus, WNOHANG) == 0; waited += 0.01) {
      if (waited >= seconds) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &wstatus, 0);
        killed = true;
        break;
      }
      ::usleep(10000);
    }
  }
  child.pid = -1;
  RunResult r;
  // The kill is tested first, since SIGKILL would otherwise read as 256 + 9 = 265.
  r.status = killed ? -2 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 256 + WTERMSIG(wstatus);
  // A child killed before it opened its logs has none.
  auto log = [&](const char* name) { return file_exists(*child.logs / name) ? read_file(*child.logs / name) : Bytes{}; };
  Bytes out = log("out"), err = log("err");
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  if (child.combined) r.both = r.out;
  return r;
}

RunResult run_binary(const std::vector<std::string>& args, const std::string& tmp, const std::string& cwd,
                     bool combined) {
  Child child = start_binary(args, tmp, cwd, combined);
  return finish_binary(child);
}

RunResult run_program(const std::string& binary, const std::vector<std::string>& args, const std::string& tmp,
                      const std::string& cwd, bool combined) {
  Child child = start_program(binary, args, tmp, cwd, combined);
  return finish_binary(child);
}

std::string progress_tags(int first, int last) {
  std::string s;
  char tag[16];
  for (int t = first; t <= last; ++t) {
    // Tags 18 to 19 give "T18 ", a line break, then "T19 ".
    if (t == 19) s += "\n";
    std::snprintf(tag, sizeof tag, "T%02d ", t);
    s += tag;
  }
  return s;
}

std::string banner() {
  return "\n\nZANTO.EXE  Ver. 1.03\n" + sjis("ﾚｺﾝﾎﾟｰｻﾞ98 (RCP R36) FILE TIMEBASE ｺﾝﾊﾞｰﾀ") + "\nC++ rebuild for today's systems\n";
}

std::string usage() {
  return sjis("【使用法】 ZANTO {option} [input filename] [output filename]\n") +
         "           option  -tx : x = 60,96,120,144,192,240,288,336,384,432,480\n" +
         sjis("                   -rn : same measure , repeat を展開しない\n");
}

}  // namespace zt
