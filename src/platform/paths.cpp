#include "platform/paths.h"

namespace zanto {

NameParts split_name(const std::string& name) {
  NameParts parts;
  std::string::size_type slash = name.rfind('/');
  std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  parts.dir = name.substr(0, start);
  std::string file = name.substr(start);
  std::string::size_type dot = file.rfind('.');
  if (dot == std::string::npos) {
    parts.base = file;
  } else {
    parts.base = file.substr(0, dot);
    parts.ext = file.substr(dot);
  }
  return parts;
}

std::string merge_name(const NameParts& parts, const std::string& ext) {
  return parts.drive + parts.dir + parts.base + ext;
}

}  // namespace zanto
