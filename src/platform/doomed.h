// For the signal handlers: walks the list of files to remove, calling only
// what is safe in a handler.
#pragma once

namespace zanto {

void doomed_for_each(void (*remove)(const char* path));

}  // namespace zanto
