// The process environment.
#pragma once

#include <string>

namespace zanto {

// The value of TMP, read now; empty when TMP is absent or empty. A value
// that names an existing directory without a final separator (as Windows
// sets it) comes with the separator added.
std::string env_tmp();

}  // namespace zanto
