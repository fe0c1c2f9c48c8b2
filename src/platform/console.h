// The console. The program's text is Shift-JIS; it goes out as those bytes to
// a pipe or a file, and in the terminal's characters to a terminal that
// speaks UTF-8 (or, on Windows, a console not set to code page 932). Names
// passed through %s are always written as given. Each stream is judged on its
// own. Standard output is flushed after every call, so that progress and
// messages read in order when both streams go to one place.
#pragma once

#include <string>
#include <vector>

#include "platform/pieces.h"

namespace zanto {

// The text and a newline, on standard output.
void console_line(const char* text);
void console_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_err(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Standard output goes to a reader of English (a terminal whose locale's
// language is not Japanese).
bool console_english_out();

// From now on every stream speaks as the reader reads, a terminal or not (the
// folder form, which has no old bytes to keep): English unless the locale's
// language is Japanese, the program's text in UTF-8 where the locale's
// character set is UTF-8.
void console_follow_reader();

// Standard error is a terminal whose reader's language is Japanese.
bool console_err_japanese_terminal();

// Standard output is a terminal whose character set shows neither the
// Shift-JIS bytes nor UTF-8 (LANG=C): the program's own words there are
// best in ASCII letters.
bool console_out_plain();

// The language the locale variables name is Japanese: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty decides ("ja", "ja_JP.UTF-8",
// "ja_JP@x"); none set is the C locale, which is not Japanese.
bool locale_is_japanese(const char* lc_all, const char* lc_messages, const char* lang);

// Standard error is a terminal (on Windows, a console).
bool console_err_is_terminal();
// Standard error is a terminal whose reader's language is not Japanese (the
// same judgement as the messages'): a pipe, a file and a Japanese terminal
// get the Japanese texts.
bool console_err_speaks_english();

// Pieces made elsewhere, on standard output or standard error.
void console_put_out(const std::vector<ConsolePiece>& pieces);
void console_put_err(const std::vector<ConsolePiece>& pieces);

// For tests: sends standard output to `out`, standard error to `err` and both,
// in order, to `both` (any may be null), as the bytes a pipe would get.
// console_release() restores the streams.
void console_capture(std::string* out, std::string* err, std::string* both);
void console_release();

}  // namespace zanto
