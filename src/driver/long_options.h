// The long options: a command line of the program name and one of these
// alone. Each is a row of a table; any other command line is a conversion.
#pragma once

namespace zanto {

// The exit status of the long option `text` when it is one (it has run),
// else -1 (nothing printed).
int run_long_option(const char* text);

}  // namespace zanto
