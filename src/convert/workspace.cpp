#include "convert/workspace.h"

#include "common/messages.h"
#include "platform/console.h"
#include "platform/heap.h"

namespace zanto {

uint8_t* track_in = nullptr;
uint8_t (*ev_buf)[4] = nullptr;
int16_t* step_buf = nullptr;
int16_t* gate_buf = nullptr;
int16_t* link_buf = nullptr;
uint8_t* state_buf = nullptr;
int32_t* ticks_buf = nullptr;
int16_t* held_buf = nullptr;
int held_count = 0;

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

int alloc_workspace() {
  track_in = static_cast<uint8_t*>(heap_alloc_raw(TRACK_IN_SIZE));
  if (track_in) ev_buf = reinterpret_cast<uint8_t(*)[4]>(track_in + TRACK_HEADER_SIZE);
  if (!track_in || !take(step_buf) || !take(gate_buf) || !take(link_buf) ||
      !take(state_buf) || !take(ticks_buf) || !take(held_buf)) {
    console_message(msg::no_memory);
    return -1;
  }
  held_count = 0;
  return 0;
}

void free_workspace() {
  give_back(track_in);
  ev_buf = nullptr;
  give_back(step_buf);
  give_back(gate_buf);
  give_back(link_buf);
  give_back(state_buf);
  give_back(ticks_buf);
  give_back(held_buf);
  held_count = 0;
}

}  // namespace zanto
