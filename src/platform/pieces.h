// Text in pieces, as the console writes it and a log keeps it: the
// program's own Shift-JIS words apart from the names put into them, which
// are written as given. Nothing here prints.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace zanto {

// A formatted text in pieces: the program's own text (`own`) and the %s
// arguments put into it. Takes %s, %d with flags and width, and %%.
struct ConsolePiece {
  std::string bytes;
  bool own;
};
std::vector<ConsolePiece> console_pieces(const char* format, va_list args);
// The pieces as a UTF-8 terminal gets them: own text converted, the rest as given.
std::string console_utf8(const std::vector<ConsolePiece>& pieces);

}  // namespace zanto
