/*
 * Pins which base64 texts decode and which error wins when several apply, by comparing each result
 * as hex, or its error text, with one expected string.
 */
#include "codecs/src/base64.h"

#include <gtest/gtest.h>

#include "codecs/src/hex.h"

namespace qel {
namespace {

struct Base64Case {
  std::string_view in;
  std::string want;  // the bytes as hex, or the error text
};

TEST(Base64Test, DecodeTable) {
  // Padding is optional here. A length that leaves a lone 6-bit symbol gets the remainder error,
  // even AAA-A, while AAAA- names its byte. Offsets count from 0 and bytes are in decimal, 45 for
  // '-' and 61 for '='. In AB== and /x== the last symbol has bits the single byte drops, where w
  // leaves them zero.
  const Base64Case cases[] = {
      {"", ""},
      {"AAAA", "000000"},
      {"AAA", "0000"},
      {"AQI", "0102"},
      {"AQI=", "0102"},
      {"AQID", "010203"},
      {"A", "Encoded text cannot have a 6-bit remainder."},
      {"AAAAA", "Encoded text cannot have a 6-bit remainder."},
      {"AAA-A", "Encoded text cannot have a 6-bit remainder."},
      {"AAAA-", "Invalid byte 45, offset 4."},
      {"AB==", "Invalid last symbol 66, offset 1."},
      {"AA=A", "Invalid byte 61, offset 2."},
      {"A===", "Invalid byte 61, offset 1."},
      {"AA-A", "Invalid byte 45, offset 2."},
      {"AA_A", "Invalid byte 95, offset 2."},
      {"AAAA AAA", "Invalid byte 32, offset 4."},
      {"AAAAAAAA=AAA", "Invalid byte 61, offset 8."},
      {"AAA=AAAA", "Invalid byte 61, offset 3."},
      {"AAAAAAAAAAA=", "0000000000000000"},
      {"/w==", "ff"},
      {"/x==", "Invalid last symbol 120, offset 1."},
      // Bytes past ASCII are outside the alphabet too, wherever they stand.
      {"aGVsbG8\x80", "Invalid byte 128, offset 7."},
      {"aGVs\xffG8=", "Invalid byte 255, offset 4."},
      {"\xc3\xa9" "AA", "Invalid byte 195, offset 0."},
  };
  for (const Base64Case& c : cases) {
    SCOPED_TRACE(c.in);
    const auto r = decode_base64(c.in);
    EXPECT_EQ(r ? encode_hex(*r) : r.error().message, c.want);
  }
}

TEST(Base64Test, PaddedDecodeWantsWholeGroups) {
  // The padded decoder wants whole groups of four, yet the remainder and character errors still
  // come before Invalid padding.
  const Base64Case cases[] = {
      {"", ""},
      {"AQID", "010203"},
      {"AQI=", "0102"},
      {"AQ==", "01"},
      {"AQI", "Invalid padding"},
      {"AQ", "Invalid padding"},
      {"AQ=", "Invalid padding"},
      {"A", "Encoded text cannot have a 6-bit remainder."},
      {"AQ-", "Invalid byte 45, offset 2."},
      {"aGVsbG8\x80", "Invalid byte 128, offset 7."},
  };
  for (const Base64Case& c : cases) {
    SCOPED_TRACE(c.in);
    const auto r = decode_base64_padded(c.in);
    EXPECT_EQ(r ? encode_hex(*r) : r.error().message, c.want);
  }
}

TEST(Base64Test, EncodesWithFill) {
  EXPECT_EQ(encode_base64(""), "");
  EXPECT_EQ(encode_base64(std::string(2, '\0')), "AAA=");
  EXPECT_EQ(encode_base64(std::string(3, '\0')), "AAAA");
  EXPECT_EQ(encode_base64("\x01"), "AQ==");
  // 0xfb 0xff splits into 111110, 111111 and 1111 plus two zero bits, which are 62, 63 and 60, so
  // +, / and 8, then one = of fill.
  EXPECT_EQ(encode_base64("\xfb\xff"), "+/8=");
}

}  // namespace
}  // namespace qel
