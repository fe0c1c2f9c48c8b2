/*
 * Tells songs by the extension of their file name and builds the output's name from it, leaving
 * path splitting to platform/paths.h.
 */
#include "common/song_names.h"

#include "platform/paths.h"

namespace zanto {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_but_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::string::size_type i = 0; i < a.size(); ++i) {
    // Only A to Z is folded; other bytes must match exactly, so the result does not depend on the
    // locale.
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

int song_kind(const std::string& name) {
  const std::string ext = split_name(name).ext;
  if (same_but_case(ext, extension_of_kind(false))) return 18;
  if (same_but_case(ext, extension_of_kind(true))) return 36;
  return 0;
}

std::string song_output_name(const std::string& name, bool r36) {
  return merge_name(split_name(name), extension_of_kind(r36));
}

}  // namespace zanto
