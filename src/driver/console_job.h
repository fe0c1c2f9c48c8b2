// A job of the command line: what it says goes to the console as it is said,
// and its failure is shown as the reader of standard error reads it.
#pragma once

#include <string>

#include "common/job.h"

namespace zanto {

// Writes pieces to standard output, or standard error when `err`.
void console_write(bool err, const std::vector<ConsolePiece>& pieces);

// A job whose text goes to the console.
inline Job console_job() {
  Job job;
  job.log.console = console_write;
  return job;
}

// The banner, in ASCII letters where the terminal shows no katakana.
void print_console_banner(Job& job);
// The usage lines, in English to a reader of English.
void print_usage(Job& job);

// Shows job.failure on standard error: in English to a reader of English, the
// Japanese bytes elsewhere, with the fix to a Japanese reader at a terminal.
void show_failure(Job& job);

// fail and show_failure at once: the command line's own refusals. -1.
int complain(Job& job, msg::Id message, const std::string& file = {}, long number = -1);

}  // namespace zanto
