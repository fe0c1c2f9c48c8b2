// Fault seam: lets a test make chosen calls of the system-call table
// (syscalls.h) fail, or list every call a run makes. Arming puts a wrapper in
// every row of the table, which counts the call and fails it (with EIO) or
// passes it on; disarming puts back what the rows held. Unarmed, nothing of
// this runs. A test arms it only while no conversion runs, and a run's
// threads then call through it at once.
//
// A call names a file as its row says: by its path, or by the handle it takes,
// which the wrappers know by the path it was opened by (a file made unnamed in
// a folder is known by the folder's path).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zanto {

// A call as the seam sees it: its row, and the path it names (empty when none).
struct FaultRecord {
  std::string call;
  std::string path;
};

// Every allocation of the heap, as a list of rows.
#if defined(_WIN32)
inline constexpr const char* FAULT_ALLOC = "malloc calloc";
#else
inline constexpr const char* FAULT_ALLOC = "malloc calloc aligned_alloc";
#endif

// Makes the nth call (1-based) of the rows `calls` (names separated by
// spaces) fail. With `path_part` set, only calls on files whose path contains
// it are counted (allocations have no path). With `persistent`, every
// counted call from the nth on fails.
void fault_arm(const std::string& calls, long nth, const std::string& path_part = {}, bool persistent = false);
// Makes each listed call (numbers counted as above, in rising order) fail:
// one failure that leads to another, as a sync that fails and the one
// tried in its place.
void fault_arm(const std::string& calls, const std::vector<long>& nths, const std::string& path_part = {});
// Makes the nth call of any row fail, counting every call. With `persistent`,
// every later call of the same row fails too, as on a full disk or a dead device.
void fault_arm_any(long nth, bool persistent);
// Sends `sig` to this process at the nth call of `calls` (counted as by
// fault_arm), which then goes on as usual: a signal that arrives at exactly
// that moment of the run.
void fault_arm_signal(const std::string& calls, long nth, int sig, const std::string& path_part = {});
// Runs `action` at the nth call of `calls` (counted as by fault_arm), with
// `every` at each later one too, just before the call is made, which then
// goes on as usual: what another program does at exactly that moment.
void fault_arm_action(const std::string& calls, long nth, std::function<void()> action,
                      const std::string& path_part = {}, bool every = false);
void fault_disarm();
// True once the armed fault (or signal) has been delivered.
bool fault_fired();
// The row and the path of the call the fault (or signal) was delivered at;
// empty before.
FaultRecord fault_fired_call();

// Recording: from fault_record_start() on, every call is listed until
// fault_disarm().
void fault_record_start();
const std::vector<FaultRecord>& fault_recorded();

}  // namespace zanto
