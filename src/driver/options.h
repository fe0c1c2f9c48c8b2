// The command-line options and the conversion settings they set.
#pragma once

namespace zanto {

// 0 when `text` is one of the option forms (the settings changed as it says),
// -1 when it is none of them (nothing changed).
int parse_option(const char* text);

}  // namespace zanto
