// Ending by a signal on POSIX systems: sigaction, unlink and _exit only.
#if !defined(_WIN32)

#include "platform/signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/doomed.h"

namespace zanto {

namespace {

constexpr int ENDING[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int IGNORED[] = {SIGXFSZ, SIGPIPE};

struct sigaction saved_ending[3];
struct sigaction saved_ignored[2];
bool guarded = false;

// A handler calls the system directly, not through the table: the fault
// seam's wrappers take a lock, which a handler must not.
void unlink_path(const char* path) { ::unlink(path); }

// Between signals_hold and signals_resume an ending signal is only noted;
// signals_resume then ends the run as the handler would. A count and a flag
// instead of a change of the signal mask: a work file is made under a hold,
// and two system calls for each of them add up. `holding` counts nested
// holds and those of threads making files at once, hence atomic.
std::atomic<int> holding{0};
std::atomic<int> held_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// A soft stop: the first ending signal is only noted here, read by threads.
std::atomic<int> soft{0};
std::atomic<int> stop_signal{0};
// Set once the run's result is in place: signals are ignored from then on.
volatile std::sig_atomic_t settled = 0;

// The lock file being waited for: its descriptor and a copy of its path.
std::atomic<int> waiting_fd{-1};
std::atomic<char*> waiting_path{nullptr};

// A waited-for lock file is removed only by whoever holds its lock: taken
// here without waiting, and only while the name still holds the same file.
void remove_waiting_lock() {
  int fd = waiting_fd.load();
  const char* path = waiting_path.load();
  if (fd < 0 || !path || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return;
  struct stat held, named;
  if (::fstat(fd, &held) == 0 && ::lstat(path, &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    ::unlink(path);
  }
}

[[noreturn]] void end_by(int sig) {
  doomed_for_each(unlink_path);
  remove_waiting_lock();
  ::_exit(128 + sig);
}

void on_ending_signal(int sig) {
  if (settled) return;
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
  settled = 0;
  held_signal = 0;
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
  if (sig != 0 && !settled) {
    holding = 1;  // a later signal waits for the end begun here
    end_by(sig);
  }
}

void signals_settle() {
  settled = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void signals_waiting_lock(int fd, const std::string& path) {
  // Cleared before the path changes, so that the handler never sees a path
  // being freed; a signal is held around this by the caller.
  waiting_fd.store(-1);
  std::free(waiting_path.exchange(nullptr));
  if (fd < 0) return;
  char* copy = static_cast<char*>(std::malloc(path.size() + 1));
  if (!copy) return;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  waiting_path.store(copy);
  waiting_fd.store(fd);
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
