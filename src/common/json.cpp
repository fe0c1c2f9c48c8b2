/*
 * Writes arbitrary bytes as a valid JSON string and tells whether bytes are UTF-8. Both public
 * functions walk the text with utf8_length, which judges one character at a time. On a length of 0
 * is_utf8 stops with false, while json_string puts in a replacement and goes on one byte later.
 */
#include "common/json.h"

#include <cstdio>

namespace zanto {

namespace {

// The length of the UTF-8 character at `at`: 1 to 4, or 0 when the bytes
// there are none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t utf8_length(const std::string& text, size_t at) {
  // Past the end this gives 0, which lies in no range of following bytes, so a character cut short
  // by the end is refused without reading beyond it.
  const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned c = byte(at);
  if (c < 0x80) return 1;
  const auto follows = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(i) >= lo && byte(i) <= hi; };
  if (c >= 0xC2 && c <= 0xDF) return follows(at + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
    // surrogate.
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return follows(at + 1, lo, hi) && follows(at + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return follows(at + 1, lo, hi) && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

bool is_utf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t n = utf8_length(text, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string json_string(const std::string& text) {
  std::string s = "\"";
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = utf8_length(text, at);
    if (n == 0) {
      s += "\\ufffd";
      ++at;
    } else if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      s += esc;
      ++at;
    } else {
      s.append(text, at, n);
      at += n;
    }
  }
  return s + "\"";
}

}  // namespace zanto
