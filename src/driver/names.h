// Input and output names: the input becomes a ".RCP" file when one of that
// name can be opened, otherwise a ".R36" file; the output takes the same kind.
// Since file names here tell case apart, a file whose name differs from the
// candidate only in ASCII letter case (song.rcp for SONG) stands in for it.
#pragma once

#include <string>

namespace zanto {

// Rewrites `name` with its resolved extension and sets `is_r36`.
// Order: exact ".RCP" if it opens, a ".RCP" case variant that opens, exact
// ".R36" if it exists, a ".R36" case variant, else exact ".R36". Among
// variants the first in byte order wins; the name kept is the one found.
void resolve_input_name(std::string& name, bool& is_r36);
// Rewrites `name` with ".R36" or ".RCP" (always upper case) by `is_r36`.
void make_output_name(std::string& name, bool is_r36);

}  // namespace zanto
