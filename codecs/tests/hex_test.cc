/*
 * Checks that hex decoding takes either case, that encoding is lower case, and in which order the
 * decode errors are chosen.
 */
#include "codecs/src/hex.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

struct HexCase {
  std::string_view in;
  std::string want;  // the bytes as lower-case hex, or the error text
};

std::string outcome(const TextResult<std::string>& r) {
  return r ? encode_hex(*r) : r.error().message;
}

TEST(HexTest, DecodeTable) {
  // Odd length is checked before any character, so 0g1 reports odd digits. The bad character is
  // quoted with escapes, its position counts from 0, and a byte is shown as the code point of the
  // same number.
  const HexCase cases[] = {
      {"", ""},
      {"0A0b", "0a0b"},
      {"abc", "Odd number of digits"},
      {"zz", "Invalid character 'z' at position 0"},
      {"0z", "Invalid character 'z' at position 1"},
      {"0g1", "Odd number of digits"},
      {"00\n0", "Invalid character '\\n' at position 2"},
      {"00'0", "Invalid character '\\'' at position 2"},
      {"\xc3\xa9", "Invalid character '\xc3\x83' at position 0"},
      {"\x80" "0", "Invalid character '\\u{80}' at position 0"},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(outcome(decode_hex(c.in)), c.want);
  }
}

// Odd digits come first, then the 32 digits that 16 bytes need, then the characters; the dashed
// 36-character text fails on its length alone.
TEST(HexTest, ExactLengthChecksLengthBeforeCharacters) {
  EXPECT_EQ(outcome(decode_hex_exact("0123456789abcdef0123456789ABCDEF", 16)),
            "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(outcome(decode_hex_exact("01-800002-0000000003-000000000000-03", 16)),
            "Invalid string length");
  EXPECT_EQ(outcome(decode_hex_exact("012", 16)), "Odd number of digits");
  EXPECT_EQ(outcome(decode_hex_exact("0123456789abcdef0123456789abcdeg", 16)),
            "Invalid character 'g' at position 31");
}

TEST(HexTest, EncodesLowerCase) { EXPECT_EQ(encode_hex(std::string("\x00\xff\x1a", 3)), "00ff1a"); }

}  // namespace
}  // namespace qel
