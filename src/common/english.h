// The plain English meaning of each message of the message table, for a
// reader whose language is not Japanese. Each sentence names the file the
// message concerns, the track where there is one, and the fix where the
// message alone tells it.
#pragma once

#include <string>

namespace zanto {

// The English for `message` (a pointer into the msg:: table), without the
// Japanese text's leading and trailing newline. `file` is the file the
// message concerns (for a bad option: the option given); `number` is the
// track, for a short read the bytes that were read, for a refused song its
// timebase (the English lists the timebases it can go to). A text that is not a
// message of the table comes back empty.
std::string english_message(const char* message, const std::string& file, long number);

// The mark in the English for "data too large" where the largest timebase
// that fits goes; english_fill_largest puts it in.
inline constexpr char english_largest_mark[] = "{largest}";

// The text with its mark replaced by the advice for `largest`, the largest
// timebase the song fits at (0: none is known).
std::string english_fill_largest(std::string text, int largest);

// The message concerns the output song rather than the input.
bool english_about_output(const char* message);

}  // namespace zanto
