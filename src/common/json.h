// JSON text: the one writer of a string, for every report and line of JSON.
#pragma once

#include <string>

namespace zanto {

// `text` as a JSON string, quotes included: `"` and `\` escaped, control
// characters and DEL as \u00XX, and bytes that are not UTF-8 as U+FFFD, so
// that any name makes valid JSON.
std::string json_string(const std::string& text);
// True when `text` is UTF-8 throughout.
bool is_utf8(const std::string& text);

}  // namespace zanto
