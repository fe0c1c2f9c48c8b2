// File names split and merged by this system's rules: the directory is
// everything up to and including the last '/', the extension is the last
// period of the final component and what follows it. Names have any length.
#pragma once

#include <string>

namespace zanto {

struct NameParts {
  std::string drive;  // always empty here
  std::string dir;
  std::string base;
  std::string ext;
};

NameParts split_name(const std::string& name);
// Drive, directory and base name of `parts`, with the extension `ext`.
std::string merge_name(const NameParts& parts, const std::string& ext);

}  // namespace zanto
