// Input and output names: the input becomes a ".RCP" file when one of that
// name can be opened, otherwise a ".R36" file; the output takes the same kind.
#pragma once

#include <string>

namespace zanto {

// Rewrites `name` with its resolved extension and sets is_r36; never fails.
int resolve_input_name(std::string& name);
// Rewrites `name` with ".R36" or ".RCP" by is_r36; never fails.
int make_output_name(std::string& name);

}  // namespace zanto
