#include "sdk/src/text/unicode_space.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(UnicodeSpaceTest, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\xc2\x85" "x\xc2\xa0", "x"},                        // NEL, NO-BREAK SPACE
      {"\xe1\x9a\x80" "x\xe2\x80\x8a", "x"},                // OGHAM SPACE, HAIR SPACE
      {"\xe2\x80\xa8" "x\xe2\x80\xa9\xe2\x80\xaf", "x"},    // LINE/PARAGRAPH SEP., NARROW NBSP
      {"\xe2\x81\x9f" "x\xe3\x80\x80", "x"},                // MEDIUM MATH SPACE, IDEOGRAPHIC
      {"\xe2\x80\x8b" "x", "\xe2\x80\x8b" "x"},             // ZERO WIDTH SPACE is not white space
      {"a\xc2\xa0" "b", "a\xc2\xa0" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(trim_unicode_space(c.in), c.want);
  }
}

}  // namespace
}  // namespace qel
