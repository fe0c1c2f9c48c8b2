// The end of the process.
#pragma once

namespace zanto {

[[noreturn]] void process_exit(int status);

}  // namespace zanto
