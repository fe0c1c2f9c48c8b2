#include "platform/fault.h"

#include <csignal>
#include <mutex>

namespace zanto {

std::atomic<bool> fault_armed{false};

namespace {

enum class Mode { one_kind, any_kind, record, action };

// The counts below are kept under this while armed: the threads of a folder
// run call through the seam at once.
std::mutex counting;

Mode mode = Mode::one_kind;
FaultCall armed_call = FaultCall::read;
long armed_nth = 0;
bool persistent = false;
long seen = 0;
bool fired = false;
std::function<void()> armed_action;
bool every_time = false;
std::string armed_path;
std::vector<FaultRecord> records;

void reset(Mode m) {
  std::lock_guard<std::mutex> lock(counting);
  fault_armed = true;
  mode = m;
  seen = 0;
  fired = false;
  persistent = false;
  every_time = false;
  armed_action = nullptr;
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
    case FaultCall::state: return "state";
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
  fault_arm_action(call, nth, [sig] { std::raise(sig); }, path_part);
}

void fault_arm_action(FaultCall call, long nth, std::function<void()> action, const std::string& path_part,
                      bool every) {
  reset(Mode::action);
  std::lock_guard<std::mutex> lock(counting);
  armed_call = call;
  armed_nth = nth;
  armed_path = path_part;
  armed_action = std::move(action);
  every_time = every;
}

void fault_arm_any(long nth, bool keep_failing) {
  reset(Mode::any_kind);
  armed_nth = nth;
  persistent = keep_failing;
}

void fault_record_start() { reset(Mode::record); }

const std::vector<FaultRecord>& fault_recorded() { return records; }

void fault_disarm() {
  std::lock_guard<std::mutex> lock(counting);
  fault_armed = false;
  fired = false;
  seen = 0;
  mode = Mode::one_kind;
  armed_action = nullptr;
}

bool fault_fired() {
  std::lock_guard<std::mutex> lock(counting);
  return fired;
}

bool fault_watches(const std::string& path) {
  if (!fault_active()) return false;
  if (mode != Mode::one_kind && mode != Mode::action) return true;
  return armed_path.empty() || path.find(armed_path) != std::string::npos;
}

bool fault_hit(FaultCall call, const std::string& path) {
  if (!fault_active()) return false;
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> lock(counting);
    if (mode == Mode::action) {
      if (call != armed_call || (fired && !every_time) || ++seen < armed_nth) return false;
      fired = true;
      action = armed_action;
    }
  }
  // Run outside the lock: a signal's handler may call through the seam itself.
  if (action) {
    action();
    return false;
  }
  std::lock_guard<std::mutex> lock(counting);
  switch (mode) {
    case Mode::record:
      records.push_back({call, path});
      return false;
    case Mode::any_kind:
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
    case Mode::action:
      return false;
  }
  return false;
}

}  // namespace zanto
