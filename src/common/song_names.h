// What a song's file name says: its kind by its extension, ".RCP" (18
// tracks) or ".R36" (36), in any letter case, and the name of its output,
// whose extension is always in upper case.
#pragma once

#include <string>

namespace zanto {

// Equal when only ASCII letters differ in case.
bool same_but_case(const std::string& a, const std::string& b);

// The tracks of the kind the extension of `name` says in any letter case:
// 18 for ".RCP", 36 for ".R36", 0 for any other.
int song_kind(const std::string& name);

// ".R36" for a song of 36 tracks, else ".RCP".
inline const char* extension_of_kind(bool r36) { return r36 ? ".R36" : ".RCP"; }

// `name` with the extension of its kind in upper case.
std::string song_output_name(const std::string& name, bool r36);

}  // namespace zanto
