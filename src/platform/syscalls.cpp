/*
 * One row list is expanded here into the default functions, the name list and the lookups by name,
 * so their rows and order always agree. Lookups change or read the writable table, while the
 * defaults stay constant for restoring a row.
 */
#include "platform/syscalls.h"

#include <cstring>

namespace zanto {

// Each lambda captures nothing, so it converts to the plain function pointer its field holds.
const SysCalls sys_defaults = {
#define ZANTO_SYSCALL_DEFAULT(name, R, params, call, fail, names, effect) [] params -> R { return call; },
    ZANTO_SYSCALLS(ZANTO_SYSCALL_DEFAULT)
#undef ZANTO_SYSCALL_DEFAULT
};

SysCalls sys = sys_defaults;

namespace {

const char* const NAMES[] = {
#define ZANTO_SYSCALL_NAME(name, R, params, call, fail, names, effect) #name,
    ZANTO_SYSCALLS(ZANTO_SYSCALL_NAME)
#undef ZANTO_SYSCALL_NAME
};

}  // namespace

bool syscall_set(const char* name, SysCallPtr fn) {
// The macro's parameter is `row` because `name` would also replace the function's own argument
// inside strcmp.
#define ZANTO_SYSCALL_SET(row, R, params, call, fail, names, effect)                        \
  if (std::strcmp(name, #row) == 0) {                                                       \
    sys.row = fn ? reinterpret_cast<R(*) params>(fn) : sys_defaults.row;                    \
    return true;                                                                            \
  }
  ZANTO_SYSCALLS(ZANTO_SYSCALL_SET)
#undef ZANTO_SYSCALL_SET
  return false;
}

SysCallPtr syscall_get(const char* name) {
#define ZANTO_SYSCALL_GET(row, R, params, call, fail, names, effect) \
  if (std::strcmp(name, #row) == 0) return reinterpret_cast<SysCallPtr>(sys.row);
  ZANTO_SYSCALLS(ZANTO_SYSCALL_GET)
#undef ZANTO_SYSCALL_GET
  return nullptr;
}

const char* syscall_next(const char* name) {
  const size_t rows = sizeof NAMES / sizeof NAMES[0];
  if (!name) return NAMES[0];
  // Stopping one short makes the last name, like an unknown one, end in nullptr.
  for (size_t i = 0; i + 1 < rows; ++i) {
    if (std::strcmp(NAMES[i], name) == 0) return NAMES[i + 1];
  }
  return nullptr;
}

}  // namespace zanto
