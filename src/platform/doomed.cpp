// The list of files an ending signal removes. A slot is taken in one atomic
// step, so that threads making files at once never take the same one; a
// handler that interrupts them sees each slot either before or after a
// change, never a path being written or freed. The list grows by blocks that
// are linked in one atomic step and never freed, so that the handler may walk
// it at any moment.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/doomed.h"
#include "platform/signals.h"

namespace zanto {

namespace {

// The first block holds the header and four files per track of 36, the
// output's temporary, spare; a batch adds room for its outputs in flight.
constexpr size_t BLOCK = 512;

struct Block {
  std::atomic<char*> slots[BLOCK];
  std::atomic<Block*> next{nullptr};
};

Block first;
std::atomic<size_t> capacity{BLOCK};

template <class Act>
bool each_slot(Act act) {
  for (Block* b = &first; b; b = b->next.load()) {
    for (auto& slot : b->slots) {
      if (act(slot)) return true;
    }
  }
  return false;
}

}  // namespace

bool doomed_reserve(size_t n) {
  while (capacity.load() < n) {
    Block* added = new (std::nothrow) Block();
    if (!added) return false;
    for (auto& slot : added->slots) slot.store(nullptr);
    Block* last = &first;
    for (;;) {
      Block* none = nullptr;
      if (last->next.compare_exchange_strong(none, added)) break;
      last = none;
    }
    capacity += BLOCK;
  }
  return true;
}

void doomed_add(const std::string& path) {
  char* copy = static_cast<char*>(std::malloc(path.size() + 1));
  if (!copy) return;
  std::memcpy(copy, path.c_str(), path.size() + 1);
  const bool taken = each_slot([&](std::atomic<char*>& slot) {
    char* empty = nullptr;
    return slot.load() == nullptr && slot.compare_exchange_strong(empty, copy);
  });
  if (!taken) std::free(copy);
}

void doomed_drop(const std::string& path) {
  each_slot([&](std::atomic<char*>& slot) {
    char* p = slot.load();
    if (p && path == p && slot.compare_exchange_strong(p, nullptr)) {
      std::free(p);
      return true;
    }
    return false;
  });
}

void doomed_clear() {
  each_slot([](std::atomic<char*>& slot) {
    std::free(slot.exchange(nullptr));
    return false;
  });
}

void doomed_for_each(void (*remove)(const char* path)) {
  each_slot([&](std::atomic<char*>& slot) {
    if (const char* p = slot.load()) remove(p);
    return false;
  });
}

}  // namespace zanto
