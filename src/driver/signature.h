// The song signature check, made before any work file exists.
#pragma once

#include <string>

#include "common/job.h"

namespace zanto {

// 0 when the file starts with the song signature; -1 after one message.
int check_signature(Job& job, const std::string& name);

}  // namespace zanto
