/*
 * Splits a printf-style format into the program's own text and the names put into it, so that
 * console_utf8 converts only the former from Shift-JIS.
 */
#include "platform/pieces.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/shift_jis.h"

namespace zanto {

std::vector<ConsolePiece> console_pieces(const char* format, va_list args) {
  std::vector<ConsolePiece> pieces;
  std::string own;
  for (const char* p = format; *p; ++p) {
    // Going byte by byte is enough: the second byte of a Shift-JIS character is 0x40 or above,
    // never '%' (0x25).
    if (*p != '%') {
      own += *p;
      continue;
    }
    const char* directive = p++;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == 's') {
      // Own text gathered so far goes first, to keep the order: "%s: %d" with "a" and 3 gives "a",
      // then ": 3" as own.
      if (!own.empty()) pieces.push_back({own, true});
      own.clear();
      const char* name = va_arg(args, const char*);
      pieces.push_back({name ? name : "(null)", false});
    } else if (*p == 'd') {
      char number[64];
      const std::string conversion(directive, static_cast<size_t>(p - directive + 1));
      std::snprintf(number, sizeof number, conversion.c_str(), va_arg(args, int));
      own += number;
    } else if (*p == '%') {
      own += '%';
    } else {
      // Not a directive the program uses: written as it stands.
      own.append(directive, static_cast<size_t>(p - directive) + (*p ? 1 : 0));
      // Here p is on the terminator, and the loop's ++p would step past it.
      if (!*p) break;
    }
  }
  if (!own.empty()) pieces.push_back({own, true});
  return pieces;
}

std::string console_utf8(const std::vector<ConsolePiece>& pieces) {
  std::string text;
  for (const ConsolePiece& p : pieces) text += p.own ? shift_jis_to_utf8(p.bytes) : p.bytes;
  return text;
}

}  // namespace zanto
