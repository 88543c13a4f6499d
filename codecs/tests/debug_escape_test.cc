#include "codecs/src/debug_escape.h"

#include <string_view>

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(DebugEscape, Strings) {
  struct Case {
    std::string_view in, want;
  };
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
  EXPECT_EQ(debug_char('\''), "'\\''");
  EXPECT_EQ(debug_char('"'), "'\"'");
}

TEST(DebugEscape, ByteStrings) {
  struct Case {
    std::string_view in, want;
  };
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
