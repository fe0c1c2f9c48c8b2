#include "platform/console.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/shift_jis.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <clocale>
#include <langinfo.h>
#include <unistd.h>
#endif

namespace zanto {

namespace {

bool capturing = false;
std::string* captured_out = nullptr;
std::string* captured_err = nullptr;
std::string* captured_both = nullptr;

// How one stream is written.
enum class Mode { bytes, utf8, wide, console_bytes };

std::string joined(const std::vector<ConsolePiece>& pieces) {
  std::string text;
  for (const ConsolePiece& p : pieces) text += p.bytes;
  return text;
}

#ifdef _WIN32

// Windows opens the standard streams in text mode, which would write "\n" as
// CR LF; the program's bytes must be the same on every system.
void set_binary_streams() {
  static const bool done = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
  }();
  (void)done;
}

HANDLE handle_of(std::FILE* stream) { return GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

// A console shows code page 932 bytes as they are; any other console gets
// the characters through the wide call. Redirections get the bytes.
Mode judge(std::FILE* stream) {
  DWORD console_mode = 0;
  if (!GetConsoleMode(handle_of(stream), &console_mode)) return Mode::bytes;
  return GetConsoleOutputCP() == 932 ? Mode::console_bytes : Mode::wide;
}

void write_wide(std::FILE* stream, const std::vector<ConsolePiece>& pieces) {
  HANDLE h = handle_of(stream);
  for (const ConsolePiece& p : pieces) {
    if (p.bytes.empty()) continue;
    const UINT code_page = p.own ? 932 : CP_ACP;
    const int size = static_cast<int>(p.bytes.size());
    const int n = MultiByteToWideChar(code_page, 0, p.bytes.data(), size, nullptr, 0);
    if (n <= 0) continue;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, p.bytes.data(), size, wide.data(), n);
    DWORD written = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  }
}

#else

void set_binary_streams() {}

// The character set's name in lower case without '-' and '_' ("utf8", "sjis").
std::string normalized(const std::string& codeset) {
  std::string c;
  for (char ch : codeset) {
    if (ch != '-' && ch != '_') c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return c;
}

// The character set of the user's locale, normalized; empty when not known.
// The program's own locale is put back at once, so that nothing else it does
// changes with the locale. A locale that is named but not installed still
// says in its name what the terminal speaks ("ja_JP.UTF-8").
std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "")) {
    codeset = normalized(nl_langinfo(CODESET));
  } else {
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* v = std::getenv(var);
      if (v && *v) {
        name = v;
        break;
      }
    }
    if (const char* dot = name ? std::strchr(name, '.') : nullptr) {
      std::string named(dot + 1);
      codeset = normalized(named.substr(0, named.find('@')));
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

bool locale_is_utf8() {
  static const bool utf8 = locale_codeset() == "utf8";
  return utf8;
}

// A terminal of this character set shows the Shift-JIS bytes.
bool locale_is_shift_jis() {
  const std::string c = locale_codeset();
  return c == "sjis" || c == "shiftjis" || c == "cp932" || c == "windows31j" || c == "mskanji";
}

Mode judge(std::FILE* stream) {
  return ::isatty(fileno(stream)) && locale_is_utf8() ? Mode::utf8 : Mode::bytes;
}

#endif

// The reader's language, from the locale variables; on Windows, where they
// are rarely set, from the user's language of the system when none is.
bool reader_is_japanese() {
  const char* all = std::getenv("LC_ALL");
  const char* messages = std::getenv("LC_MESSAGES");
  const char* lang = std::getenv("LANG");
#ifdef _WIN32
  const auto set = [](const char* v) { return v && *v; };
  if (!set(all) && !set(messages) && !set(lang)) return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
#endif
  return locale_is_japanese(all, messages, lang);
}

bool on_terminal(std::FILE* stream) {
#ifdef _WIN32
  DWORD console_mode = 0;
  return GetConsoleMode(handle_of(stream), &console_mode) != 0;
#else
  return ::isatty(fileno(stream)) != 0;
#endif
}

// The folder form's streams follow the reader, terminal or not.
bool following_reader = false;

// English goes only to a terminal: a pipe or a file keeps the Japanese bytes
// that scripts read. The folder form, which has no old bytes to keep, speaks
// English to every stream unless the reader is Japanese.
bool english_for(std::FILE* stream) {
  if (capturing) return false;
  if (following_reader) {
    static const bool english = !reader_is_japanese();
    return english;
  }
  static const bool out_english = on_terminal(stdout) && !reader_is_japanese();
  static const bool err_english = on_terminal(stderr) && !reader_is_japanese();
  return stream == stdout ? out_english : err_english;
}

Mode mode_of(std::FILE* stream) {
#ifndef _WIN32
  if (following_reader) return locale_is_utf8() ? Mode::utf8 : Mode::bytes;
#endif
  static const Mode out_mode = judge(stdout);
  static const Mode err_mode = judge(stderr);
  return stream == stdout ? out_mode : err_mode;
}

void put(std::FILE* stream, std::string* capture, const std::vector<ConsolePiece>& pieces) {
  if (capturing) {
    const std::string text = joined(pieces);
    if (capture) *capture += text;
    if (captured_both) *captured_both += text;
    return;
  }
  set_binary_streams();
  if (stream == stderr) std::fflush(stdout);
  const Mode mode = mode_of(stream);
#ifdef _WIN32
  if (mode == Mode::wide) {
    write_wide(stream, pieces);
    return;
  }
  if (mode == Mode::console_bytes) {
    // One call for the whole text: a console handed the bytes one at a time
    // would split each double-byte character.
    const std::string text = joined(pieces);
    DWORD written = 0;
    WriteFile(handle_of(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
#endif
  if (pieces.size() == 1 && (!pieces[0].own || mode != Mode::utf8)) {
    // Written as it stands: a report of megabytes is not copied to be printed.
    std::fwrite(pieces[0].bytes.data(), 1, pieces[0].bytes.size(), stream);
  } else {
    const std::string text = mode == Mode::utf8 ? console_utf8(pieces) : joined(pieces);
    std::fwrite(text.data(), 1, text.size(), stream);
  }
  std::fflush(stream);
}

void put_own(std::FILE* stream, std::string* capture, std::string text) {
  put(stream, capture, {ConsolePiece{std::move(text), true}});
}

void put_formatted(std::FILE* stream, std::string* capture, const char* format, va_list args) {
  put(stream, capture, console_pieces(format, args));
}

}  // namespace

void console_line(const char* text) { put_own(stdout, captured_out, std::string(text) + "\n"); }

void console_out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  put_formatted(stdout, captured_out, format, args);
  va_end(args);
}

void console_err(const char* format, ...) {
  va_list args;
  va_start(args, format);
  put_formatted(stderr, captured_err, format, args);
  va_end(args);
}

bool console_err_is_terminal() {
  static const bool terminal = on_terminal(stderr);
  return terminal;
}

bool console_err_speaks_english() { return english_for(stderr); }

bool console_english_out() { return english_for(stdout); }

void console_follow_reader() { following_reader = true; }

bool console_err_japanese_terminal() { return !capturing && on_terminal(stderr) && reader_is_japanese(); }

bool console_out_plain() {
#ifdef _WIN32
  return false;
#else
  return !capturing && on_terminal(stdout) && !locale_is_utf8() && !locale_is_shift_jis();
#endif
}

bool locale_is_japanese(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* v : {lc_all, lc_messages, lang}) {
    if (!v || !*v) continue;
    const std::string name(v);
    const std::string language = name.substr(0, name.find_first_of("_.@"));
    return language == "ja";
  }
  return false;
}

void console_put_out(const std::vector<ConsolePiece>& pieces) { put(stdout, captured_out, pieces); }

void console_put_err(const std::vector<ConsolePiece>& pieces) { put(stderr, captured_err, pieces); }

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
