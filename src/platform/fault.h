// Fault seam: lets a test make one chosen call of the platform layer fail.
// Unarmed, every check is a single flag test.
#pragma once

#include <string>

namespace zanto {

enum class FaultCall { create, open, read, write, seek, flush, close, remove, probe, alloc, rename };

// Makes the nth call (1-based) of `call` fail. With `path_part` set, only calls
// on files whose path contains it are counted (allocations have no path).
void fault_arm(FaultCall call, long nth, const std::string& path_part = {});
void fault_disarm();
// True once the armed fault has been delivered.
bool fault_fired();

// For the platform layer itself.
extern bool fault_armed;
bool fault_watches(const std::string& path);  // path matches the armed filter
bool fault_hit(FaultCall call);               // counts a call; true if it must fail

}  // namespace zanto
