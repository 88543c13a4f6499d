// JSON string escapes: the output is valid JSON whatever bytes a string holds.

#include <string>

#include <gtest/gtest.h>

#include "golden.h"
#include "sdk/src/format/pretty_print.h"

namespace qel {
namespace {

using qel::test_support::StringTarget;

// Each case is printed on its own and compared with the full output, trailing newline included.
TEST(JsonWriterTest, StringsAreEscapedAndInvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string name, in, want;
  };
  // Each rejected byte below becomes one copy of this, so a case's count of copies equals its
  // count of refused bytes.
  const std::string fffd = "\xef\xbf\xbd";
  const Case cases[] = {
      {"plain", "abc", "\"abc\""},
      {"short escapes", "q\"b\\\b\f\n\r\t", "\"q\\\"b\\\\\\b\\f\\n\\r\\t\""},
      {"other controls", std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
      {"delete stays", "\x7f", "\"\x7f\""},
      {"valid UTF-8 stays", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"lone continuation byte", "a\x80z", "\"a" + fffd + "z\""},
      {"cut-off sequence", "a\xe2\x82", "\"a" + fffd + fffd + "\""},
      {"overlong form", "\xc0\xaf", "\"" + fffd + fffd + "\""},
      {"surrogate", "\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"byte 0xff", "\xff\"", "\"" + fffd + "\\\"\""},
  };
  // SCOPED_TRACE tags any failure with the case name, since every case shares the same assertions.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringTarget out;
    ASSERT_TRUE(print_to(out, c.in, Format::Json));
    // The JSON writer ends its output with a newline, which the wanted text does not include.
    EXPECT_EQ(out.text, c.want + "\n");
  }
}

}  // namespace
}  // namespace qel
