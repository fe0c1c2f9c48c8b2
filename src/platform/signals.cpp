// Ending by a signal on POSIX systems: sigaction, unlink and _exit only.
#if !defined(_WIN32)

#include "platform/signals.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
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

// Between signals_hold and signals_resume an ending signal is only noted;
// the last signals_resume then ends the run as the handler would. A count
// and a flag instead of a change of the signal mask: a work file is made
// under a hold, and two system calls for each of them add up. Atomic, since
// the threads of a batch hold at once.
std::atomic<int> holding{0};
std::atomic<int> held_signal{0};
// A soft stop: the first ending signal is only noted here. Atomic, since
// the threads of a batch read it while the handler may write it.
std::atomic<int> soft{0};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

[[noreturn]] void end_by(int sig) {
  doomed_for_each(unlink_path);
  ::_exit(128 + sig);
}

void on_ending_signal(int sig) {
  int none = 0;
  if (soft.load() && stop_signal.compare_exchange_strong(none, sig)) return;
  if (holding.load()) {
    held_signal = sig;
    return;
  }
  end_by(sig);
}

}  // namespace

void signals_guard() {
  if (guarded) return;
  struct sigaction act = {};
  act.sa_handler = on_ending_signal;
  // A call interrupted while signals are held goes on: the handler returned.
  act.sa_flags = SA_RESTART;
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

void signals_hold() { ++holding; }

void signals_resume() {
  if (--holding != 0) return;
  const int sig = held_signal.load();
  if (sig != 0) {
    holding = 1;  // a later signal waits for the end begun here
    end_by(sig);
  }
}

void signals_stop_softly(bool on) {
  stop_signal.store(0);
  soft.store(on ? 1 : 0);
}

int signals_stop_asked() { return stop_signal.load(); }

void signals_block_in_thread() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : ENDING) sigaddset(&set, sig);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void doomed_remove_all() { doomed_for_each(unlink_path); }

}  // namespace zanto

#endif
