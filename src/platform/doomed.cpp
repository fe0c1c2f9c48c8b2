// The list of files an ending signal removes. A slot is taken in one atomic
// step, so that threads making files at once never take the same one; a
// handler that interrupts them sees each slot either before or after a
// change, never a path being written or freed.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/doomed.h"
#include "platform/signals.h"

namespace zanto {

namespace {

// The header and four files per track of 36, the output's temporary, the
// temporaries of a batch's threads, spare.
constexpr int SLOTS = 512;
std::atomic<char*> slots[SLOTS];

}  // namespace

void doomed_add(const std::string& path) {
  char* copy = static_cast<char*>(std::malloc(path.size() + 1));
  if (!copy) return;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  for (auto& slot : slots) {
    char* empty = nullptr;
    if (slot.load() == nullptr && slot.compare_exchange_strong(empty, copy)) return;
  }
  std::free(copy);
}

void doomed_drop(const std::string& path) {
  for (auto& slot : slots) {
    char* p = slot.load();
    if (p && path == p && slot.compare_exchange_strong(p, nullptr)) {
      std::free(p);
      return;
    }
  }
}

void doomed_clear() {
  for (auto& slot : slots) std::free(slot.exchange(nullptr));
}

void doomed_for_each(void (*remove)(const char* path)) {
  for (auto& slot : slots) {
    if (const char* p = slot.load()) remove(p);
  }
}

}  // namespace zanto
