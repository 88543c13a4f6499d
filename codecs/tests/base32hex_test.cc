/*
 * Checks the base32hex codec: it writes unpadded lower-case text that sorts like the bytes it
 * encodes, and its decode errors name the bad character or the bad length.
 */
#include "codecs/src/base32hex.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(Base32HexTest, EncodesTwelveByteIds) {
  EXPECT_EQ(encode_base32hex(std::string(12, '\0')), std::string(20, '0'));
  // 96 bits make 19 full five-bit digits plus one spare bit, which is padded with four zero bits:
  // 10000 is 16, the digit g.
  EXPECT_EQ(encode_base32hex(std::string(12, '\xff')), std::string(19, 'v') + "g");
}

TEST(Base32HexTest, TextsSortLikeBytes) {
  EXPECT_LT(encode_base32hex(std::string("\x01\x00", 2)), encode_base32hex(std::string("\x01\x01", 2)));
  EXPECT_LT(encode_base32hex("\x7f\xff"), encode_base32hex("\x80\x00"));
}

TEST(Base32HexTest, DecodesWhatItEncodes) {
  const std::string bytes = "\x4d\x88\xe1\x5b\x60\xf4\x86\xe4\x28\x41\x2d\xc9";
  EXPECT_EQ(decode_base32hex(encode_base32hex(bytes)).value(), bytes);
  EXPECT_EQ(decode_base32hex("0W").error().message, "invalid base32hex character 'W' at position 1");
  EXPECT_EQ(decode_base32hex("0").error().message, "invalid base32hex length 1");
  EXPECT_EQ(decode_base32hex("01").error().message, "invalid base32hex length 2");
}

}  // namespace
}  // namespace qel
