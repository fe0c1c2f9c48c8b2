// zanto_convert_ex with the options the public structure does not hold yet:
// what the folder form calls.
#pragma once

#include <cstddef>

#include "zanto.h"

namespace zanto {

// As zanto_convert_ex; `mend` as --mend.
int convert_to_result(const unsigned char* song, size_t size, const zanto_options* options, bool mend,
                      zanto_result* result);

}  // namespace zanto
