#include "driver/names.h"

#include "driver/settings.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zanto {

int resolve_input_name(std::string& name) {
  NameParts parts = split_name(name);
  std::string candidate = merge_name(parts, ".RCP");
  if (file_probe(candidate)) {
    is_r36 = 0;
  } else {
    candidate = merge_name(parts, ".R36");
    is_r36 = 1;
  }
  name = candidate;
  return 0;
}

int make_output_name(std::string& name) {
  name = merge_name(split_name(name), is_r36 == 1 ? ".R36" : ".RCP");
  return 0;
}

}  // namespace zanto
