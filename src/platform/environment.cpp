#include "platform/environment.h"

#include <cstdlib>

namespace zanto {

std::string env_tmp() {
  const char* value = std::getenv("TMP");
  return value ? std::string(value) : std::string();
}

}  // namespace zanto
