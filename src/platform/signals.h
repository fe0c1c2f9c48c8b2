// Ending by a signal. While a run is guarded, SIGINT, SIGTERM and SIGHUP (on
// Windows: Ctrl+C, Ctrl+Break and closing the console) remove every file on
// the list below and end the process with 128 + the signal's number (130 for
// Ctrl+C). SIGXFSZ and SIGPIPE are ignored meanwhile, so that a file-size
// limit or a console that is gone is an ordinary failed write.
#pragma once

#include <cstddef>
#include <string>

namespace zanto {

// Installs the handlers; signals_release() puts the earlier ones back.
void signals_guard();
void signals_release();

// Holds ending signals back until signals_resume(), so that a file is never
// made without being on the list below: a signal that arrives meanwhile is
// handled at the outermost signals_resume(). Holds nest, and threads may
// hold at once.
void signals_hold();
void signals_resume();

// The run's result has taken its place (the output renamed into it): from
// now on an ending signal no longer ends the run nor changes its status; it
// finishes as it would have. Called under a hold, in the same step as the
// rename. signals_guard() starts every run unsettled.
void signals_settle();

// The lock file this run is waiting to lock, open as `fd` (-1: none). An
// ending signal during the wait removes it only if the handler can take the
// lock at once and the name still holds that file, as the holder would when
// letting go; a file another run holds is left to that run. The path is
// copied here.
void signals_waiting_lock(int fd, const std::string& path);

// A run that stops softly: while set, the first ending signal only asks the
// run to stop (signals_stop_asked() then answers it); a second one ends the
// process as above. Clearing it forgets a signal asked.
void signals_stop_softly(bool on);
// The ending signal that asked the run to stop (SIGINT: 2), or 0.
int signals_stop_asked();
// Keeps ending signals away from the calling thread (a worker of a batch),
// so that the thread that set the handlers is the one they interrupt.
void signals_block_in_thread();

// The files that an ending signal removes: those this run made and has not
// removed yet. The handler only reads this list; paths are copied into it here.
// Both are silent no-ops when the list is full or the path is not on it.
void doomed_add(const std::string& path);
void doomed_drop(const std::string& path);
// Makes room on the list for `n` files at once (it holds a few hundred
// without this); false when the memory is not there. Room is never given back.
bool doomed_reserve(size_t n);
// Empties the list (a new run in the same process).
void doomed_clear();

// Removes every file on the list, as the handler does; for tests.
void doomed_remove_all();

}  // namespace zanto
