/*
 * Flushes both standard streams, then ends the process through std::exit.
 */
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace zanto {

void process_exit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace zanto
