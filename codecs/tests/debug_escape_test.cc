/*
 * Pins the escapers: debug_string and debug_char quote text for display, escape_control_characters
 * escapes only control characters in unquoted one-line text, and debug_byte_string writes bytes in
 * a b-prefixed quoted form.
 */
#include "codecs/src/debug_escape.h"

#include <string_view>

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(DebugEscape, Strings) {
  struct Case {
    std::string_view in, want;
  };
  // A string escapes its double quote and backslash but not a single quote; NUL, tab, CR and LF
  // keep short escapes, and the other code points that the wants mark become lower-case hex in
  // braces, without leading zeros.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {std::string_view("\0\t\r\n", 4), "\"\\0\\t\\r\\n\""},
      {"it's", "\"it's\""},
      {"\x1b\x7f", "\"\\u{1b}\\u{7f}\""},
      {"\xc2\xa0\xe2\x80\x8b", "\"\\u{a0}\\u{200b}\""},
      {"e\xcc\x81", "\"e\\u{301}\""},
      {"\xc3\xa9\xe2\x82\xac", "\"\xc3\xa9\xe2\x82\xac\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(debug_string(c.in), c.want);
  }
  // debug_char is the mirror: the single quote is escaped and the double quote is not.
  EXPECT_EQ(debug_char('\''), "'\\''");
  EXPECT_EQ(debug_char('"'), "'\"'");
}

// Text from outside on one line: only its control characters are escaped.
TEST(DebugEscape, ControlCharacters) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"plain text, \"quoted\" \\ it's", "plain text, \"quoted\" \\ it's"},
      {"\x1b]0;pwned\x07\x1b[2Jmsg\nerror: fake second line",
       "\\u{1b}]0;pwned\\u{7}\\u{1b}[2Jmsg\\nerror: fake second line"},
      {std::string_view("\0\t\r\x7f", 4), "\\0\\t\\r\\u{7f}"},
      {"\xc2\x85\xc2\x9b\xc2\xa0", "\\u{85}\\u{9b}\xc2\xa0"},          // C1 escaped, NBSP kept
      {"\xe2\x80\xa8 \xc3\xa9\xe2\x82\xac", "\xe2\x80\xa8 \xc3\xa9\xe2\x82\xac"},  // only controls
      {"a\x9b" "b", "a\xef\xbf\xbd" "b"},                               // no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(escape_control_characters(c.in), c.want);
  }
}

TEST(DebugEscape, ByteStrings) {
  struct Case {
    std::string_view in, want;
  };
  // NUL, 0x7f and bytes above it take two-digit hex escapes, so a byte string is never read as
  // UTF-8.
  const Case cases[] = {
      {"", "b\"\""},
      {"ab c~", "b\"ab c~\""},
      {"q\"b\\", "b\"q\\\"b\\\\\""},
      {std::string_view("\0\t\r\n\x7f", 5), "b\"\\x00\\t\\r\\n\\x7f\""},
      {"\xc3\xa9'", "b\"\\xc3\\xa9'\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(debug_byte_string(c.in), c.want);
  }
}

}  // namespace
}  // namespace qel
