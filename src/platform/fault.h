// Fault seam: lets a test make chosen calls of the platform layer fail, and
// list every call a run makes. Unarmed, every check is a single flag test,
// safe while many threads convert at once; a test arms it only while one
// conversion runs.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace zanto {

enum class FaultCall {
  create, open, read, write, seek, flush, close, remove, probe, alloc, rename,
  stat,   // inspecting a name: what the output name leads to
  sync,   // putting a file's data on the disk
  dirsync,  // putting a directory's entries on the disk after a replacement
  lock,   // making the lock file of a work directory
  wait,   // waiting for that lock
  unlock,  // letting the lock go (a moment to send a signal at; it cannot fail)
  state,   // the size and times of a file being read, taken before and after its read
};

// A short name of the kind, for messages of tests.
const char* fault_call_name(FaultCall call);

// Makes the nth call (1-based) of `call` fail. With `path_part` set, only calls
// on files whose path contains it are counted (allocations have no path).
void fault_arm(FaultCall call, long nth, const std::string& path_part = {});
// Makes the nth call of any kind fail, counting every call through the seam.
// With `persistent`, every later call of the same kind fails too, as on a
// full disk or a dead device.
void fault_arm_any(long nth, bool persistent);
// Sends `sig` to this process at the nth call of `call` (counted as by
// fault_arm), which then goes on as usual: a signal that arrives at exactly
// that moment of the run.
void fault_arm_signal(FaultCall call, long nth, int sig, const std::string& path_part = {});
// Runs `action` at the nth call of `call` (counted as by fault_arm), with
// `every` at each later one too, just before the call is made, which then
// goes on as usual: what another program does at exactly that moment.
void fault_arm_action(FaultCall call, long nth, std::function<void()> action, const std::string& path_part = {},
                      bool every = false);
void fault_disarm();
// True once the armed fault (or signal, or action) has been delivered.
bool fault_fired();

// Recording: from fault_record_start() on, every call through the seam is
// listed with its kind and path (empty for allocations) until fault_disarm().
struct FaultRecord {
  FaultCall call;
  std::string path;
};
void fault_record_start();
const std::vector<FaultRecord>& fault_recorded();

// For the platform layer itself.
extern std::atomic<bool> fault_armed;
inline bool fault_active() { return fault_armed.load(std::memory_order_relaxed); }
bool fault_watches(const std::string& path);  // path matches the armed filter
// Counts a call; true if it must fail.
bool fault_hit(FaultCall call, const std::string& path = {});

}  // namespace zanto
