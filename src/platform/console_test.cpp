/*
 * Checks how the program's Shift-JIS text becomes UTF-8, how a format and its arguments are split
 * into pieces, and how locale variables decide the reader's language. The conversion is compared
 * with iconv over the message table, then with fixed bytes for input the table does not cover. The
 * formatting tests build pieces through a variadic helper and look at them both as raw bytes and
 * as UTF-8. All of it works on returned strings and values, so no terminal or captured stream is
 * needed.
 */
#include "platform/console.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <stdexcept>

#include "common/messages.h"
#include "platform/shift_jis.h"

namespace {

using zanto::ConsolePiece;

// Decoded by the C library's converter, independent of the program's table.
std::string iconv_utf8(const std::string& sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  // One input byte gives at most three bytes of UTF-8, as a half-width katakana does, so this room
  // is enough; the unused tail is cut off below.
  std::string in = sjis, out(sjis.size() * 3 + 16, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inleft = in.size(), outleft = out.size();
  const size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  // Bytes that iconv rejects throw, so a malformed text in the table stops the test instead of
  // being compared.
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("not CP932: " + sjis);
  out.resize(out.size() - outleft);
  return out;
}

// Every text of the message table, and the texts that are no failure.
std::vector<std::pair<std::string, const char*>> program_texts() {
// The name is also kept as a string, so that a failed comparison says which text it was.
#define TEXT(name) {#name, zanto::msg::name}
  std::vector<std::pair<std::string, const char*>> texts = {
      TEXT(banner_line2),        TEXT(usage_line1),        TEXT(usage_line3),   TEXT(batch_summary),
      TEXT(batch_progress),      TEXT(batch_progress_left), TEXT(fix_largest),       TEXT(fix_lower),
      TEXT(batch_summary_stopped),
  };
#undef TEXT
  // Walks the ids strictly between `none` and `count`, so a message added between them is tested
  // without a change here.
  for (int id = zanto::msg::none + 1; id < zanto::msg::count; ++id) {
    const zanto::MessageRow& row = zanto::message_row(static_cast<zanto::msg::Id>(id));
    texts.emplace_back("message " + std::to_string(id), row.japanese);
    // A fix that is only its advice (%l: fix_largest or fix_lower) has no text of its own.
    if (*row.japanese_fix && std::string(row.japanese_fix) != "%l\n") {
      texts.emplace_back("fix of message " + std::to_string(id), row.japanese_fix);
    }
  }
  return texts;
}

// Every text of the message table reads on a UTF-8 terminal as the C
// library's CP932 decoder reads it.
TEST(Console, EveryProgramTextConvertsAsIconvDecodesIt) {
  for (const auto& [name, text] : program_texts()) {
    const std::string want = iconv_utf8(text);
    EXPECT_EQ(zanto::shift_jis_to_utf8(text), want) << name;
    // A text of plain ASCII would pass the comparison above whatever the converter did; this
    // demands that at least one character really changed.
    EXPECT_NE(want, text) << name << " has no character to convert";
  }
}

// What cannot be converted becomes U+FFFD (EF BF BD): one for a whole two-byte character missing
// from the table, one for a lead byte with nothing after it, and one for each byte that can start
// no character.
TEST(Console, CharactersOutsideTheTableAndBrokenBytes) {
  struct Case {
    const char* what;
    std::string sjis;
    std::string utf8;
  } cases[] = {
      {"ASCII, backslash and tilde kept", "a\\b~\n", "a\\b~\n"},
      {"half-width katakana, first and last", "\xA1\xDF", "\xEF\xBD\xA1\xEF\xBE\x9F"},
      {"a kanji the program never prints", "\x8A\xBF", "\xEF\xBF\xBD"},
      {"a lead byte at the end", "A\x83", "A\xEF\xBF\xBD"},
      {"bytes that start nothing", "\x80\xA0\xFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(zanto::shift_jis_to_utf8(c.sjis), c.utf8) << c.what;
}

// `console_pieces` takes a va_list, so this passes on literal arguments as the console calls do.
std::vector<ConsolePiece> pieces(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<ConsolePiece> p = zanto::console_pieces(format, args);
  va_end(args);
  return p;
}

std::string bytes_of(const std::vector<ConsolePiece>& p) {
  std::string s;
  for (const ConsolePiece& piece : p) s += piece.bytes;
  return s;
}

// A name inside a message is written as given on every stream; numbers are
// formatted as printf formats them.
TEST(Console, NamesStayAsGivenNumbersAsPrintf) {
  const std::string name = "out/\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0" "2.RCP";  // out/ソング2.RCP
  std::vector<ConsolePiece> p = pieces(zanto::message_row(zanto::msg::not_found).japanese, name.c_str());
  // The text before the name, the name, and the text after it.
  ASSERT_EQ(p.size(), 3u);
  // The literal is broken after \x83 because C is a hexadecimal digit and would be read as part of
  // the escape.
  EXPECT_EQ(bytes_of(p), "\n\x83t\x83@\x83" "C\x83\x8b " + name + " \x82\xaa\x82\xdd\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n");
  // The same pieces as above: the words around the name are converted, while the name, already
  // UTF-8, passes through unchanged.
  EXPECT_EQ(zanto::console_utf8(p), "\nファイル " + name + " がみつかりません\n");

  // A name in Shift-JIS or with a % in it is not read as text or format.
  const std::string sjis_name = "\x83\x5C%d%s.RCP";
  // The name's second byte, 5C, is a backslash in ASCII, and its %d must not use up the -1 meant
  // for the status.
  p = pieces(zanto::message_row(zanto::msg::input_read_failure_sts).japanese, sjis_name.c_str(), -1);
  EXPECT_EQ(zanto::console_utf8(p), "\nファイル " + sjis_name + " 読み込み異常 sts:-1\n");

  struct Case {
    std::string got;
    std::string want;
  } cases[] = {
      {bytes_of(pieces("T%02d ", 7)), "T07 "},
      {bytes_of(pieces("T%02d ", 36)), "T36 "},
      {bytes_of(pieces("%d|%-4d|%+d|%%", -12, 5, 3)), "-12|5   |+3|%"},
      {bytes_of(pieces("\n\nNOW MAKING FILE %s\n", "A.RCP")), "\n\nNOW MAKING FILE A.RCP\n"},
      {bytes_of(pieces("%s%s", "", "x")), "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace

namespace {

// An empty variable is passed over, but "C" is a set value and decides, so LC_ALL=C wins over a
// Japanese LANG. "jam_XX" shows that the whole language part is compared, not its first two
// letters.
TEST(Console, LocaleLanguage) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    bool japanese;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},          {nullptr, nullptr, "ja_JP.UTF-8", true},
      {nullptr, nullptr, "ja", true},              {nullptr, nullptr, "ja_JP.SJIS", true},
      {nullptr, nullptr, "ja@x", true},            {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, "C.UTF-8", false},        {nullptr, nullptr, "jam_XX", false},
      {"", "", "ja_JP.UTF-8", true},               {"C", nullptr, "ja_JP.UTF-8", false},
      {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", false}, {"ja_JP.UTF-8", "en_US.UTF-8", "C", true},
      {nullptr, "ja_JP.eucJP", "en_US.UTF-8", true},
  };
  for (const Case& c : cases) {
    // Null variables are printed as "-", since streaming a null pointer as text is not allowed.
    EXPECT_EQ(zanto::locale_is_japanese(c.all, c.messages, c.lang), c.japanese)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
