#include "driver/names.h"

#include <vector>

#include "common/song_names.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zanto {

namespace {

// Names in `files` (byte order) that differ from `exact` only in letter case.
std::vector<std::string> case_variants(const std::vector<std::string>& files, const std::string& exact) {
  std::vector<std::string> found;
  for (const std::string& f : files) {
    if (f != exact && same_but_case(f, exact)) found.push_back(f);
  }
  return found;
}

bool listed(const std::vector<std::string>& files, const std::string& name) {
  for (const std::string& f : files) {
    if (f == name) return true;
  }
  return false;
}

}  // namespace

// A ".RCP" variant must open, like the exact ".RCP" name; ".R36" names are
// only looked up, since the signature check opens them next.
void resolve_input_name(std::string& name, bool& is_r36) {
  NameParts parts = split_name(name);
  std::string rcp = merge_name(parts, extension_of_kind(false));
  if (file_probe(rcp)) {
    is_r36 = false;
    name = rcp;
    return;
  }
  std::vector<std::string> files = dir_list_files(parts.drive + parts.dir);
  for (const std::string& variant : case_variants(files, parts.base + extension_of_kind(false))) {
    std::string candidate = parts.drive + parts.dir + variant;
    if (file_probe(candidate)) {
      is_r36 = false;
      name = candidate;
      return;
    }
  }
  is_r36 = true;
  std::string r36_file = parts.base + extension_of_kind(true);
  name = merge_name(parts, extension_of_kind(true));
  if (listed(files, r36_file)) return;
  std::vector<std::string> r36_variants = case_variants(files, r36_file);
  if (!r36_variants.empty()) name = parts.drive + parts.dir + r36_variants.front();
}

void make_output_name(std::string& name, bool is_r36) { name = song_output_name(name, is_r36); }

}  // namespace zanto
