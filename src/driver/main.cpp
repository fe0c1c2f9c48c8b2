/*
 * Hands the command line to zanto_main and ends the process with its status.
 */
#include "driver/entry.h"
#include "platform/process.h"

int main(int argc, char** argv) { zanto::process_exit(zanto::zanto_main(argc, argv)); }
