// --help and --version: a command line of the program name and one of these
// alone answers at once, without a song. Each is a row of a table; --help
// also lists the report options of driver/options.h.
#pragma once

namespace zanto {

// The exit status of the option `text` when it is one of these (it has run),
// else -1 (nothing printed).
int run_long_option(const char* text);

}  // namespace zanto
