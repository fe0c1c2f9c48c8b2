/*
 * Decides, for a call the platform layer reports, whether it fails, is listed or has a signal sent
 * first. An arming function clears the old state through reset and then fills in what to wait for.
 * Callers ask fault_watches whether a path matters and then fault_hit, which counts the call and
 * gives the verdict. fault_fired must be asked before fault_disarm, which forgets the answer.
 */
#include "platform/fault.h"

#include <csignal>
#include <mutex>

namespace zanto {

std::atomic<bool> fault_armed{false};

namespace {

enum class Mode { one_kind, any_kind, record, signal };

// The counts below are kept under this while armed: the threads of a folder
// run call through the seam at once.
std::mutex counting;

Mode mode = Mode::one_kind;
FaultCall armed_call = FaultCall::read;
long armed_nth = 0;
bool persistent = false;
long seen = 0;
bool fired = false;
int armed_signal = 0;
std::string armed_path;
std::vector<FaultRecord> records;

// Leaves armed_call, armed_nth and armed_signal as they were, so an arming function sets those its
// mode needs after this returns.
void reset(Mode m) {
  std::lock_guard<std::mutex> lock(counting);
  fault_armed = true;
  mode = m;
  seen = 0;
  fired = false;
  persistent = false;
  armed_path.clear();
  records.clear();
}

}  // namespace

const char* fault_call_name(FaultCall call) {
  switch (call) {
    case FaultCall::create: return "create";
    case FaultCall::open: return "open";
    case FaultCall::read: return "read";
    case FaultCall::write: return "write";
    case FaultCall::seek: return "seek";
    case FaultCall::flush: return "flush";
    case FaultCall::close: return "close";
    case FaultCall::remove: return "remove";
    case FaultCall::probe: return "probe";
    case FaultCall::alloc: return "alloc";
    case FaultCall::rename: return "rename";
    case FaultCall::stat: return "stat";
    case FaultCall::sync: return "sync";
    case FaultCall::dirsync: return "dirsync";
    case FaultCall::lock: return "lock";
    case FaultCall::wait: return "wait";
    case FaultCall::unlock: return "unlock";
  }
  return "?";
}

void fault_arm(FaultCall call, long nth, const std::string& path_part) {
  reset(Mode::one_kind);
  armed_call = call;
  armed_nth = nth;
  armed_path = path_part;
}

void fault_arm_signal(FaultCall call, long nth, int sig, const std::string& path_part) {
  reset(Mode::signal);
  armed_call = call;
  armed_nth = nth;
  armed_path = path_part;
  armed_signal = sig;
}

void fault_arm_any(long nth, bool keep_failing) {
  reset(Mode::any_kind);
  armed_nth = nth;
  persistent = keep_failing;
}

void fault_record_start() { reset(Mode::record); }

const std::vector<FaultRecord>& fault_recorded() { return records; }

// The records stay, so a test can read them once recording has stopped; the next arming empties
// them.
void fault_disarm() {
  std::lock_guard<std::mutex> lock(counting);
  fault_armed = false;
  fired = false;
  seen = 0;
  mode = Mode::one_kind;
}

bool fault_fired() {
  std::lock_guard<std::mutex> lock(counting);
  return fired;
}

bool fault_watches(const std::string& path) {
  if (!fault_active()) return false;
  // Only these two modes have a path filter; the others must see every file.
  if (mode != Mode::one_kind && mode != Mode::signal) return true;
  return armed_path.empty() || path.find(armed_path) != std::string::npos;
}

bool fault_hit(FaultCall call, const std::string& path) {
  if (!fault_active()) return false;
  int raise_signal = 0;
  {
    std::lock_guard<std::mutex> lock(counting);
    if (mode == Mode::signal) {
      // The order of the tests matters: seen grows only for calls of the armed kind. Armed for the
      // 3rd read, the calls open, read, read, read leave it at 0, 1, 2, 3, and the last one raises
      // the signal.
      if (fired || call != armed_call || ++seen != armed_nth) return false;
      fired = true;
      raise_signal = armed_signal;
    }
  }
  // Raised outside the lock: the handler may call through the seam itself.
  if (raise_signal != 0) {
    std::raise(raise_signal);
    return false;
  }
  std::lock_guard<std::mutex> lock(counting);
  switch (mode) {
    case Mode::record:
      records.push_back({call, path});
      return false;
    case Mode::any_kind:
      // Once fired, armed_call holds the kind that failed. With nth 3, the calls open, read, write
      // fail at the write; if persistent, later writes fail too while reads go on.
      if (fired) return persistent && call == armed_call;
      if (++seen != armed_nth) return false;
      armed_call = call;
      fired = true;
      return true;
    case Mode::one_kind:
      if (fired || call != armed_call) return false;
      if (++seen != armed_nth) return false;
      fired = true;
      return true;
    case Mode::signal:
      return false;
  }
  return false;
}

}  // namespace zanto
