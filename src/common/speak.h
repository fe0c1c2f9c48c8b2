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
// Pieces made elsewhere, on standard output, or on standard error when `err`.
void say_pieces(Job& job, bool err, const std::vector<ConsolePiece>& pieces);

// Records the failure `message` in job.failure: the file it is about (where
// none is given, the song's name, or the output's for a message about the
// output) and the number its %d shows. Prints nothing. Answers -1 for the
// caller to return.
int fail(Job& job, msg::Id message, const std::string& file = {}, long number = -1);

// Puts job.failure into the log as a pipe gets it (the console's callers
// show it as its reader reads it: driver/console_job.h).
void log_failure(Job& job);

// "T%02d " for track t on standard output; tracks 19 to 36 go on a line of
// their own.
void progress_tag(Job& job, int track);

}  // namespace zanto
