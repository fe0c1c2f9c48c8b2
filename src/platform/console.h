// The console. Text goes out as bytes, unchanged (the program's text is
// Shift-JIS). Standard output is flushed after every call, so that progress
// and messages read in order when both streams go to one place.
#pragma once

#include <string>

namespace zanto {

// The text and a newline, on standard output.
void console_line(const char* text);
void console_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_err(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message that takes no arguments, on standard error as it stands.
void console_message(const char* text);

// While set, text for standard output is dropped; standard error is unchanged.
void console_quiet(bool quiet);

// For tests: sends standard output to `out`, standard error to `err` and both,
// in order, to `both` (any may be null). console_release() restores the streams.
void console_capture(std::string* out, std::string* err, std::string* both);
void console_release();

}  // namespace zanto
