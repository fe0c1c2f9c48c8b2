#include "convert/workspace.h"

#include "common/messages.h"
#include "common/speak.h"
#include "platform/heap.h"

namespace zanto {

namespace {

// Not cleared: every entry is written for a track before that track reads
// it, and a small song then touches only the pages its tracks use.
template <typename T>
bool take(T*& array) {
  array = static_cast<T*>(heap_alloc_raw(sizeof(T) * MAX_TRACK_EVENTS));
  return array != nullptr;
}

template <typename T>
void give_back(T*& array) {
  heap_free(array);
  array = nullptr;
}

}  // namespace

Workspace::~Workspace() { free_workspace(*this); }

int alloc_workspace(Job& job, Workspace& w) {
  w.track_in = static_cast<uint8_t*>(heap_alloc_raw(TRACK_IN_SIZE));
  if (w.track_in) w.ev_buf = reinterpret_cast<uint8_t(*)[4]>(w.track_in + TRACK_HEADER_SIZE);
  if (!w.track_in || !take(w.step_buf) || !take(w.gate_buf) || !take(w.link_buf) || !take(w.state_buf) ||
      !take(w.ticks_buf) || !take(w.held_buf)) {
    return fail(job, msg::no_memory);
  }
  w.held_count = 0;
  return 0;
}

void free_workspace(Workspace& w) {
  give_back(w.track_in);
  w.ev_buf = nullptr;
  give_back(w.step_buf);
  give_back(w.gate_buf);
  give_back(w.link_buf);
  give_back(w.state_buf);
  give_back(w.ticks_buf);
  give_back(w.held_buf);
  w.held_count = 0;
}

}  // namespace zanto
