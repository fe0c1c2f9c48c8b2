// The folder form: many songs converted in one run, on worker threads.
#pragma once

namespace zanto {

// `argv` is of the folder form (--out-dir among its options). Prints as batch_print.h says
// and answers the exit status: 0 when no song failed, 1 otherwise, 128 + the
// signal's number when an ending signal stopped the run.
int run_batch(int argc, const char* const* argv);

}  // namespace zanto
