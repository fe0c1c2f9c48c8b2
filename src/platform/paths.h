// File names split and merged by this system's rules. The extension is the
// last period of the final component and what follows it; the directory is
// everything before the final component. Names have any length.
//
// POSIX: the final component follows the last '/'; there is no drive.
// Windows: an optional drive "X:", then '\\' and '/' both separate; names are
// bytes of the ANSI code page, so the second byte of a double-byte character
// (in Shift-JIS, "ソ" is 0x83 0x5C) is never taken for a separator or period.
#pragma once

#include <cstdint>
#include <string>

namespace zanto {

struct NameParts {
  std::string drive;  // "X:" or empty
  std::string dir;    // ends with its separator, or empty
  std::string base;
  std::string ext;    // starts with '.', or empty
};

// By the rules of the system this build runs on.
NameParts split_name(const std::string& name);
// Drive, directory and base name of `parts`, with the extension `ext`.
std::string merge_name(const NameParts& parts, const std::string& ext);

// `name` inside the directory `dir`, with this system's separator between
// them when `dir` does not end with one; `dir` empty gives `name`.
std::string join_name(const std::string& dir, const std::string& name);

// Each system's rules, callable on either build. `lead_byte` tells whether a
// byte opens a double-byte character of the code page the name is in.
NameParts split_name_posix(const std::string& name);
NameParts split_name_windows(const std::string& name, bool (*lead_byte)(uint8_t));
// Lead bytes of Shift-JIS (code page 932): 0x81 to 0x9F and 0xE0 to 0xFC.
bool sjis_lead_byte(uint8_t byte);

}  // namespace zanto
