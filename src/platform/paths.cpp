/*
 * Cuts a path string into drive, directory, base name and extension, and puts such pieces together
 * again. Both splitters find where the final component starts and where its last period stands,
 * then leave the cut to split_file. The build's system decides which of them split_name calls. All
 * of this works on the string alone; no file is looked up.
 */
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zanto {

namespace {

// Splits a final component into base name and extension at `last_dot` (npos:
// no extension).
void split_file(NameParts& parts, const std::string& file, std::string::size_type last_dot) {
  if (last_dot == std::string::npos) {
    parts.base = file;
  } else {
    // A period that comes first leaves the base empty: ".rc" is all extension.
    parts.base = file.substr(0, last_dot);
    parts.ext = file.substr(last_dot);
  }
}

#ifdef _WIN32
bool ansi_lead_byte(uint8_t byte) { return IsDBCSLeadByte(byte) != 0; }
#endif

}  // namespace

NameParts split_name_posix(const std::string& name) {
  NameParts parts;
  std::string::size_type slash = name.rfind('/');
  std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  parts.dir = name.substr(0, start);
  std::string file = name.substr(start);
  split_file(parts, file, file.rfind('.'));
  return parts;
}

NameParts split_name_windows(const std::string& name, bool (*lead_byte)(uint8_t)) {
  NameParts parts;
  std::string::size_type start = 0;
  // A colon right after a lead byte is that character's second byte, not a drive mark.
  if (name.size() >= 2 && name[1] == ':' && !lead_byte(static_cast<uint8_t>(name[0]))) {
    parts.drive = name.substr(0, 2);
    start = 2;
  }
  // One walk, character by character: a lead byte takes its trail byte along.
  std::string::size_type file_start = start, last_dot = std::string::npos;
  for (std::string::size_type i = start; i < name.size(); ++i) {
    char c = name[i];
    if (lead_byte(static_cast<uint8_t>(c)) && i + 1 < name.size()) {
      ++i;
    } else if (c == '\\' || c == '/') {
      file_start = i + 1;
      // A period seen so far was in a directory's name: "a.b\SONG" has no extension.
      last_dot = std::string::npos;
    } else if (c == '.') {
      last_dot = i;
    }
  }
  parts.dir = name.substr(start, file_start - start);
  // last_dot counts from the start of `name`, split_file from the final component: "C:SONG.R36"
  // gives 6 - 2 = 4. npos must pass unshifted.
  split_file(parts, name.substr(file_start),
             last_dot == std::string::npos ? last_dot : last_dot - file_start);
  return parts;
}

bool sjis_lead_byte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

NameParts split_name(const std::string& name) {
#ifdef _WIN32
  return split_name_windows(name, ansi_lead_byte);
#else
  return split_name_posix(name);
#endif
}

std::string merge_name(const NameParts& parts, const std::string& ext) {
  return parts.drive + parts.dir + parts.base + ext;
}

std::string join_name(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
#ifdef _WIN32
  // "C:" counts as separated, since "C:\X" names the root and "C:X" the drive's current directory.
  const bool separated = dir.back() == '\\' || dir.back() == '/' || dir.back() == ':';
  return separated ? dir + name : dir + "\\" + name;
#else
  return dir.back() == '/' ? dir + name : dir + "/" + name;
#endif
}

}  // namespace zanto
