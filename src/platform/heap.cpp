#include "platform/heap.h"

#include <cstdlib>

#include "platform/fault.h"

namespace zanto {

void* heap_alloc(std::size_t n) {
  if (fault_armed && fault_hit(FaultCall::alloc)) return nullptr;
  return std::calloc(n == 0 ? 1 : n, 1);
}

void* heap_alloc_raw(std::size_t n) {
  if (fault_armed && fault_hit(FaultCall::alloc)) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}

void heap_free(void* p) { std::free(p); }

HeapBuffer::HeapBuffer(std::size_t n) : data(static_cast<uint8_t*>(heap_alloc(n))), size(n) {}
HeapBuffer::HeapBuffer(std::size_t n, Raw) : data(static_cast<uint8_t*>(heap_alloc_raw(n))), size(n) {}

}  // namespace zanto
