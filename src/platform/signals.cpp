// Ending by a signal on POSIX systems: sigaction, unlink and _exit only.
#if !defined(_WIN32)

#include "platform/signals.h"

#include <csignal>
#include <unistd.h>

#include "platform/doomed.h"

namespace zanto {

namespace {

constexpr int ENDING[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int IGNORED[] = {SIGXFSZ, SIGPIPE};

struct sigaction saved_ending[3];
struct sigaction saved_ignored[2];
bool guarded = false;

void unlink_path(const char* path) { ::unlink(path); }

void on_ending_signal(int sig) {
  doomed_for_each(unlink_path);
  ::_exit(128 + sig);
}

}  // namespace

void signals_guard() {
  if (guarded) return;
  struct sigaction act = {};
  act.sa_handler = on_ending_signal;
  sigemptyset(&act.sa_mask);
  for (int sig : ENDING) sigaddset(&act.sa_mask, sig);  // one handler at a time
  for (int i = 0; i < 3; ++i) ::sigaction(ENDING[i], &act, &saved_ending[i]);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 2; ++i) ::sigaction(IGNORED[i], &ignore, &saved_ignored[i]);
  guarded = true;
}

void signals_release() {
  if (!guarded) return;
  for (int i = 0; i < 3; ++i) ::sigaction(ENDING[i], &saved_ending[i], nullptr);
  for (int i = 0; i < 2; ++i) ::sigaction(IGNORED[i], &saved_ignored[i], nullptr);
  guarded = false;
}

namespace {
sigset_t held_before;
}  // namespace

void signals_hold() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : ENDING) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &held_before);
}

void signals_resume() { ::sigprocmask(SIG_SETMASK, &held_before, nullptr); }

void doomed_remove_all() { doomed_for_each(unlink_path); }

}  // namespace zanto

#endif
