#include "driver/options.h"

#include <cstdint>
#include <cstring>

#include "common/settings.h"

namespace zanto {

namespace {

struct TimebaseOption {
  const char* lower;
  const char* upper;
  int16_t mul;
  int16_t div_code;
};

// Each row: the exact lower- and upper-case forms; 60 and 120 come from 240 by division.
constexpr TimebaseOption timebase_options[] = {
    {"-t60", "-T60", 5, 3},   {"-t96", "-T96", 2, 1},   {"-t120", "-T120", 5, 2},
    {"-t144", "-T144", 3, 1}, {"-t192", "-T192", 4, 1}, {"-t240", "-T240", 5, 1},
    {"-t288", "-T288", 6, 1}, {"-t336", "-T336", 7, 1}, {"-t384", "-T384", 8, 1},
    {"-t432", "-T432", 9, 1}, {"-t480", "-T480", 10, 1},
};

}  // namespace

int parse_option(const char* text) {
  for (const TimebaseOption& option : timebase_options) {
    if (std::strcmp(text, option.lower) == 0 || std::strcmp(text, option.upper) == 0) {
      tb_mul = option.mul;
      tb_div_code = option.div_code;
      return 0;
    }
  }
  if (std::strcmp(text, "-rn") == 0 || std::strcmp(text, "-RN") == 0) {
    no_expand = 1;
    return 0;
  }
  return -1;
}

}  // namespace zanto
