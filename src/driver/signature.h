// The song signature check, made before any work file exists.
#pragma once

#include <string>

namespace zanto {

// 0 when the file starts with the song signature; -1 after one message.
int check_signature(const std::string& name);

}  // namespace zanto
