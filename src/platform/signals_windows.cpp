// Ending by a console event on Windows: Ctrl+C, Ctrl+Break, and closing the
// console (or logging off, or shutting down). The handler runs on a thread of
// its own; work files are opened with deletion shared, so that they can be
// deleted while the main thread still holds them, and they vanish when the
// process ends.
#if defined(_WIN32)

#include "platform/signals.h"

#include <windows.h>

#include "platform/doomed.h"

namespace zanto {

namespace {

bool guarded = false;
// Set once the run's result is in place: console events no longer end it.
volatile LONG settled = 0;
// Held by the main thread while it makes a file and lists it, and by the
// handler while it deletes.
CRITICAL_SECTION listing;
bool listing_ready = false;

CRITICAL_SECTION* listing_lock() {
  if (!listing_ready) {
    ::InitializeCriticalSection(&listing);
    listing_ready = true;
  }
  return &listing;
}

void delete_path(const char* path) { ::DeleteFileA(path); }

// A soft stop: the first Ctrl+C or Ctrl+Break is only noted here.
volatile LONG soft = 0;
volatile LONG stop_signal = 0;

BOOL WINAPI on_console_event(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (interrupt && soft && ::InterlockedCompareExchange(&stop_signal, 2, 0) == 0) return TRUE;
  UINT status = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 128 + 2 : 128 + 1;
  // Taken before the result is looked at: the rename that settles the run
  // is made under the same lock.
  ::EnterCriticalSection(listing_lock());
  if (settled) {
    ::LeaveCriticalSection(listing_lock());
    // Ctrl+C and Ctrl+Break are then handled by doing nothing; for a closing
    // console the system ends the process after a while whatever is done,
    // and the run goes on meanwhile.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    return TRUE;
  }
  doomed_for_each(delete_path);
  ::TerminateProcess(::GetCurrentProcess(), status);
  return TRUE;
}

}  // namespace

void signals_guard() {
  listing_lock();
  settled = 0;
  if (guarded) return;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  guarded = true;
}

void signals_release() {
  if (!guarded) return;
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  guarded = false;
}

void signals_hold() { ::EnterCriticalSection(listing_lock()); }
void signals_resume() { ::LeaveCriticalSection(listing_lock()); }

void signals_settle() { ::InterlockedExchange(&settled, 1); }

// The lock is a mutex of the session, which goes with the process.
void signals_waiting_lock(int, const std::string&) {}

void signals_stop_softly(bool on) {
  ::InterlockedExchange(&stop_signal, 0);
  ::InterlockedExchange(&soft, on ? 1 : 0);
}

int signals_stop_asked() { return static_cast<int>(::InterlockedCompareExchange(&stop_signal, 0, 0)); }

// Console events come on a thread of their own.
void signals_block_in_thread() {}

void doomed_remove_all() { doomed_for_each(delete_path); }

}  // namespace zanto

#endif
