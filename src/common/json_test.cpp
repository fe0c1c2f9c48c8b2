/*
 * Runs json_string and is_utf8 over the same table of texts, so that escaping and the UTF-8
 * verdict are checked together on plain, control, multibyte and broken bytes.
 */
#include "common/json.h"

#include <gtest/gtest.h>

namespace {

TEST(Json, StringsOfAnyBytesAreValidJson) {
  struct Case {
    std::string text, json;
    bool utf8;
  };
  // Broken input gives one U+FFFD for each refused byte, not one for the whole sequence: the two
  // bytes e3 82 give two.
  const Case cases[] = {
      {"", "\"\"", true},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\"", true},
      {"line\nend\t\x01\x7f", "\"line\\u000aend\\u0009\\u0001\\u007f\"", true},
      {"\xe3\x82\xbd\xf0\x9f\x8e\xb5", "\"\xe3\x82\xbd\xf0\x9f\x8e\xb5\"", true},  // kept as written
      {"S\x83\x5c.RCP", "\"S\\ufffd\\\\.RCP\"", false},  // Shift-JIS: a stray byte, then a backslash
      {"\xc0\xaf", "\"\\ufffd\\ufffd\"", false},         // an overlong '/'
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"", false},  // a surrogate
      {"\xe3\x82", "\"\\ufffd\\ufffd\"", false},         // cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zanto::json_string(c.text), c.json) << c.text;
    EXPECT_EQ(zanto::is_utf8(c.text), c.utf8) << c.text;
  }
}

}  // namespace
