// The English meaning of a message, until the program's own English table
// is there to give it.
#pragma once

#include <string>

namespace zanto {

// `message` is one of msg::*; `file` and `number` as the failure gave them.
std::string fallback_english(const char* message, const std::string& file, long number);

}  // namespace zanto
