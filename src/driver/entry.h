// The program entry: banner, command line, and the fixed sequence of stages.
#pragma once

namespace zanto {

// Runs the whole program and answers its exit status, 0 or 1. Each run
// has values of its own, so it may run many times in one process.
int zanto_main(int argc, const char* const* argv);

}  // namespace zanto
