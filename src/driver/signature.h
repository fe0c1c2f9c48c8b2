// The song signature check, made before any work file exists.
#pragma once

#include <string>

namespace zanto {

// 0 when the file starts with the song signature; -1 after one message.
// `declared`, when given, gets the timebase the song's header declares (48
// when it declares none, or the header is cut short: that fails later).
int check_signature(const std::string& name, int* declared = nullptr);

// Sets the conversion to go from the song's declared timebase to the one the
// options ask for, at the same speed: 0; -1 after the message naming the
// timebases it can go to, when the conversion does no such ratio.
int take_song_timebase(const std::string& name, int declared);

}  // namespace zanto
