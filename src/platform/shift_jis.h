// The program's own console text, Shift-JIS (code page 932), as UTF-8 for a
// terminal that speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zanto {

// `text` in UTF-8. The table holds the characters the program's texts use
// (ASCII, half-width katakana and the double-byte characters of its
// messages); any other character becomes U+FFFD.
std::string shift_jis_to_utf8(std::string_view text);

}  // namespace zanto
