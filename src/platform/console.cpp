#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace zanto {

namespace {

bool capturing = false;
bool quiet_out = false;
std::string* captured_out = nullptr;
std::string* captured_err = nullptr;
std::string* captured_both = nullptr;

std::string format_text(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return std::string(text.data(), static_cast<size_t>(n));
}

// Windows opens the standard streams in text mode, which would write "\n" as
// CR LF; the program's bytes must be the same on every system.
void set_binary_streams() {
#ifdef _WIN32
  static const bool done = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
  }();
  (void)done;
#endif
}

void put(std::FILE* stream, std::string* capture, const std::string& text) {
  set_binary_streams();
  if (quiet_out && stream == stdout) return;
  if (capturing) {
    if (capture) *capture += text;
    if (captured_both) *captured_both += text;
    return;
  }
  if (stream == stderr) std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void console_line(const char* text) {
  put(stdout, captured_out, std::string(text) + "\n");
}

void console_out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  put(stdout, captured_out, text);
}

void console_err(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  put(stderr, captured_err, text);
}

void console_message(const char* text) { put(stderr, captured_err, text); }

void console_quiet(bool quiet) { quiet_out = quiet; }

void console_capture(std::string* out, std::string* err, std::string* both) {
  capturing = true;
  captured_out = out;
  captured_err = err;
  captured_both = both;
}

void console_release() {
  capturing = false;
  captured_out = captured_err = captured_both = nullptr;
}

}  // namespace zanto
