// The entry of the WebAssembly build. It returns the status instead of ending
// the process: the page calls main again for every song, and exit() would
// tear down the runtime the next call needs.
#include "driver/entry.h"

int main(int argc, char** argv) { return zanto::zanto_main(argc, argv); }
