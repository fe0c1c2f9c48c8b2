// How a conversion speaks: its progress on standard output, its one failure
// message on standard error, to the console or into the job's log.
#pragma once

#include <string>

#include "common/job.h"

namespace zanto {

// The program's own text on standard output, and the same with a newline.
void say(Job& job, const char* text);
void say_line(Job& job, const char* text);
// `format` with its one %s standing for `name`, on standard output.
void say_named(Job& job, const char* format, const std::string& name);

// Records and prints the failure `message` (one of msg::*): its %s stands for
// `file`, its %d for `number`. `file` names the file the failure is about
// even where the text does not show it. Answers -1 for the caller to return.
// After an allocation failure of a store in memory, the memory message
// stands in its place.
int fail(Job& job, const char* message, const std::string& file = {}, long number = -1);

// "T%02d " for track t on standard output; tracks 19 to 36 go on a line of
// their own.
void progress_tag(Job& job, int track);

}  // namespace zanto
