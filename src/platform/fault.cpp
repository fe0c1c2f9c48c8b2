#include "platform/fault.h"

namespace zanto {

bool fault_armed = false;

namespace {
FaultCall armed_call = FaultCall::read;
long armed_nth = 0;
long seen = 0;
bool fired = false;
std::string armed_path;
}  // namespace

void fault_arm(FaultCall call, long nth, const std::string& path_part) {
  fault_armed = true;
  armed_call = call;
  armed_nth = nth;
  armed_path = path_part;
  seen = 0;
  fired = false;
}

void fault_disarm() {
  fault_armed = false;
  fired = false;
  seen = 0;
}

bool fault_fired() { return fired; }

bool fault_watches(const std::string& path) {
  return fault_armed && (armed_path.empty() || path.find(armed_path) != std::string::npos);
}

bool fault_hit(FaultCall call) {
  if (!fault_armed || fired || call != armed_call) return false;
  if (++seen != armed_nth) return false;
  fired = true;
  return true;
}

}  // namespace zanto
