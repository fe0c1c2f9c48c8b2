// How a pass speaks: its one failure message, and its progress tag.
#pragma once

#include <string>

namespace zanto {

// Prints `message` on standard error as it stands; answers -1 for the caller
// to return.
int fail(const char* message);
// Prints `message` with its %s standing for `name`; answers -1.
int fail_named(const char* message, const std::string& name);

// "T%02d " for track t on standard output; tracks 19 to 36 go on a line of
// their own.
void progress_tag(int track);

}  // namespace zanto
