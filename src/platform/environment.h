// The process environment.
#pragma once

#include <string>

namespace zanto {

// The value of TMP, read now; empty when TMP is absent or empty.
std::string env_tmp();

}  // namespace zanto
