/*
 * Stands between the callers of `sys` and the functions its rows held, and decides call by call
 * whether to fail, record, act or pass on. A wrapper enters through(), which finds the call's path
 * with describe(), has must_fail() count it under the mutex, and then reaches the saved function
 * in `passed`. Opens and closes keep handle_paths current, so that later calls on a handle can be
 * matched by path. Arming goes through reset() before the extra settings are filled in; fired
 * state must be read before fault_disarm() clears it.
 */
#include "platform/fault.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <type_traits>

#include "platform/syscalls.h"

namespace zanto {

namespace {

// How must_fail() treats a call: one_kind filters by row and path before it counts, any_kind
// counts without a filter, and record and action never make a call fail.
enum class Mode { one_kind, any_kind, record, action };

// The state below is kept under this while armed: the threads of a folder
// run call through the table at once.
std::mutex counting;

bool armed = false;
Mode mode = Mode::one_kind;
std::vector<std::string> armed_calls;  // empty: any row
std::string armed_path;
long armed_nth = 0;
std::vector<long> also_nths;  // one_kind: further counted calls that fail
bool persistent = false;
long seen = 0;
bool fired = false;
FaultRecord fired_call;
std::function<void()> armed_action;
bool every_time = false;
std::vector<FaultRecord> records;
// What the rows held when the seam was armed; the wrappers pass calls on to it.
SysCalls passed;
// The path each open handle was opened by, learnt from the calls that made it.
std::map<std::intptr_t, std::string> handle_paths;

enum class Names { path, to, at, at_to, handle, none };
enum class Effect { plain, opens, closes };

template <class H>
std::intptr_t key_of(H h) {
  if constexpr (std::is_pointer_v<H>) return reinterpret_cast<std::intptr_t>(h);
  else return static_cast<std::intptr_t>(h);
}

// A handle made before arming is not in the map and gives an empty path, so a path filter passes
// its calls over.
std::string path_of(std::intptr_t handle) {
  auto it = handle_paths.find(handle);
  return it == handle_paths.end() ? std::string() : it->second;
}

#if !defined(_WIN32)
// With directory 7 opened as work/a, the name b gives work/a/b, while an empty name or a dot gives
// work/a itself. A directory not in the map leaves the bare name.
std::string joined(int dir, const char* name) {
  if (dir == AT_FDCWD) return name;
  std::string base = path_of(dir);
  if (*name == '\0' || std::string(name) == ".") return base;
  return base.empty() ? std::string(name) : base + "/" + name;
}
#endif

// Only the branch for N is compiled, so a row with one argument never asks the tuple for a fourth.
template <Names N, class... A>
std::string describe(A... a) {
  auto args = std::make_tuple(a...);
  if constexpr (N == Names::path) return std::get<0>(args);
  else if constexpr (N == Names::to) return std::get<1>(args);
#if !defined(_WIN32)
  else if constexpr (N == Names::at) return joined(std::get<0>(args), std::get<1>(args));
  else if constexpr (N == Names::at_to) return joined(std::get<2>(args), std::get<3>(args));
#endif
  else if constexpr (N == Names::handle) return path_of(key_of(std::get<0>(args)));
  else return std::string();
}

bool counted(const char* call, const std::string& path) {
  if (!armed_calls.empty()) {
    bool named = false;
    for (const std::string& c : armed_calls) named = named || c == call;
    if (!named) return false;
  }
  return armed_path.empty() || path.find(armed_path) != std::string::npos;
}

// Counts the call; true if it must fail. Runs the armed action itself.
bool must_fail(const char* call, const std::string& path) {
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> lock(counting);
    switch (mode) {
      case Mode::record:
        records.push_back({call, path});
        return false;
      case Mode::any_kind:
        if (fired) return persistent && fired_call.call == call;
        if (++seen != armed_nth) return false;
        fired_call = {call, path};
        fired = true;
        return true;
      case Mode::one_kind: {
        if (!counted(call, path)) return false;
        if (fired && persistent) return true;
        ++seen;
        if (seen == armed_nth && !fired) {
          fired_call = {call, path};
          fired = true;
          return true;
        }
        // Counting goes on after the first fault: armed with 2 and 5, call 2 fails through
        // armed_nth and call 5 is found here, while 3 and 4 pass.
        return fired && std::find(also_nths.begin(), also_nths.end(), seen) != also_nths.end();
      }
      case Mode::action:
        // The order of the tests matters: a call that does not match, or that comes after a
        // one-time action has run, leaves `seen` alone. With nth 3 and every_time set, matching
        // calls 3, 4, 5 and on run the action.
        if (!counted(call, path) || (fired && !every_time) || ++seen < armed_nth) return false;
        if (!fired) fired_call = {call, path};
        // Set before the action runs, so that a one-time action whose own calls match does not
        // start itself again.
        fired = true;
        action = armed_action;
        break;
    }
  }
  // Run outside the lock: a signal's handler, or the action, may call through the table itself.
  if (action) action();
  return false;
}

template <Names N, Effect E, class R, class... A>
R through(const char* call, R (*next)(A...), R failure, A... a) {
  const std::string path = describe<N>(a...);
  if (must_fail(call, path)) {
    // A handle let go is gone even when the call reports a failure.
    if constexpr (E == Effect::closes) next(a...);
#if defined(_WIN32)
    ::SetLastError(ERROR_WRITE_FAULT);
#endif
    // Set last, since the real close above may have changed errno.
    errno = EIO;
    return failure;
  }
  R r = next(a...);
  if constexpr (E != Effect::plain) {
    std::lock_guard<std::mutex> lock(counting);
    if constexpr (E == Effect::opens) {
      if (r != failure) handle_paths[key_of(r)] = path;
    } else {
      handle_paths.erase(key_of(std::get<0>(std::make_tuple(a...))));
    }
  }
  return r;
}

void install() {
  // Arming again while armed must keep the first copy: `sys` then holds the wrappers, and saving
  // them in `passed` would make each wrapper call itself without end.
  if (!armed) passed = sys;
  armed = true;
#define ZANTO_FAULT_ROW(row, R, params, call, fail, names, effect)                                       \
  sys.row = [](auto... a) -> R {                                                                         \
    return through<Names::names, Effect::effect>(#row, passed.row, static_cast<R>(fail), a...);          \
  };
  ZANTO_SYSCALLS(ZANTO_FAULT_ROW)
#undef ZANTO_FAULT_ROW
}

void reset(Mode m, const std::string& calls, long nth, const std::string& path_part) {
  std::lock_guard<std::mutex> lock(counting);
  mode = m;
  armed_calls.clear();
  std::istringstream names(calls);
  for (std::string name; names >> name;) {
    // A name of no row would never be counted: the test that gave it is wrong.
    if (!syscall_get(name.c_str())) {
      std::fprintf(stderr, "fault seam: no row \"%s\" in the table of system calls\n", name.c_str());
      std::abort();
    }
    armed_calls.push_back(name);
  }
  armed_path = path_part;
  armed_nth = nth;
  also_nths.clear();
  seen = 0;
  fired = false;
  persistent = false;
  fired_call = {};
  records.clear();
  handle_paths.clear();
  install();
}

}  // namespace

void fault_arm(const std::string& calls, long nth, const std::string& path_part, bool keep_failing) {
  reset(Mode::one_kind, calls, nth, path_part);
  persistent = keep_failing;
}

void fault_arm(const std::string& calls, const std::vector<long>& nths, const std::string& path_part) {
  // An empty list arms 0, which the count, starting at 1, never equals, so nothing fails.
  reset(Mode::one_kind, calls, nths.empty() ? 0 : nths.front(), path_part);
  std::lock_guard<std::mutex> lock(counting);
  if (!nths.empty()) also_nths.assign(nths.begin() + 1, nths.end());
}

void fault_arm_signal(const std::string& calls, long nth, int sig, const std::string& path_part) {
  // raise() returns only after a handler for the signal has run, so the handler finishes before
  // the call is made.
  fault_arm_action(calls, nth, [sig] { std::raise(sig); }, path_part);
}

void fault_arm_action(const std::string& calls, long nth, std::function<void()> action, const std::string& path_part,
                      bool every) {
  reset(Mode::action, calls, nth, path_part);
  std::lock_guard<std::mutex> lock(counting);
  armed_action = std::move(action);
  every_time = every;
}

void fault_arm_any(long nth, bool keep_failing) {
  reset(Mode::any_kind, {}, nth, {});
  persistent = keep_failing;
}

void fault_record_start() { reset(Mode::record, {}, 0, {}); }

// The list outlives fault_disarm(); the next arming empties it, and with it what this reference
// shows.
const std::vector<FaultRecord>& fault_recorded() { return records; }

void fault_disarm() {
  std::lock_guard<std::mutex> lock(counting);
  // Without this test, a disarm that follows no arming would overwrite the table with a `passed`
  // that nothing had been saved in.
  if (armed) sys = passed;
  armed = false;
  fired = false;
  seen = 0;
  mode = Mode::one_kind;
  armed_action = nullptr;
  every_time = false;
  handle_paths.clear();
}

bool fault_fired() {
  std::lock_guard<std::mutex> lock(counting);
  return fired;
}

FaultRecord fault_fired_call() {
  std::lock_guard<std::mutex> lock(counting);
  return fired ? fired_call : FaultRecord{};
}

}  // namespace zanto
