// How a conversion speaks: its progress on standard output, to the console
// or into the job's log; and its one failure, recorded as a value by the
// passes and shown by the caller.
#pragma once

#include <string>

#include "common/job.h"

namespace zanto {

// The program's own text on standard output, and the same with a newline.
void say(Job& job, const char* text);
void say_line(Job& job, const char* text);
// `format` with its one %s standing for `name`, on standard output.
void say_named(Job& job, const char* format, const std::string& name);
// `text` on standard output as given, as a name is (a report): moved, not
// copied, on its way, so that a report of megabytes is printed in its own room.
void say_text(Job& job, std::string text);

// Records the failure `message` in job.failure: the file it is about (where
// none is given, the song's name, or the output's for a message about the
// output) and the number its %d shows. Prints nothing. Answers -1 for the
// caller to return.
int fail(Job& job, msg::Id message, const std::string& file = {}, long number = -1);

// Shows job.failure on standard error, to the console (in English to a reader
// of English) or into the log.
void tell_failure(Job& job);

// fail and tell_failure at once: the command line's own refusals.
int complain(Job& job, msg::Id message, const std::string& file = {}, long number = -1);

// "T%02d " for track t on standard output; tracks 19 to 36 go on a line of
// their own.
void progress_tag(Job& job, int track);

}  // namespace zanto
