/*
 * Tests the twelve-byte ID type's text form and ordering against fixed cases. Each case is checked
 * through encode(), to_string and the stream operator, and all three must give the same text. The
 * sort test asserts that comparing texts agrees with comparing IDs.
 */
#include "libxid/src/id.h"

#include <sstream>

#include <gtest/gtest.h>

namespace qel::xid {
namespace {

using Bytes = std::array<std::uint8_t, k_id_len>;

TEST(IdTest, EncodesKnownBytes) {
  struct Case {
    Bytes bytes;
    std::string_view text;
  };
  const Case k_cases[] = {
      {Bytes{}, "00000000000000000000"},
      {Bytes{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       "vvvvvvvvvvvvvvvvvvvg"},
      // Each 5-bit group, most significant first; the last character holds one bit.
      {Bytes{0x4d, 0x88, 0xe1, 0x5b, 0x60, 0xf4, 0x86, 0xe4, 0x28, 0x41, 0x2d, 0xc9},
       "9m4e2mr0ui3e8a215n4g"},
      {Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "0000000000000000000g"},
      {Bytes{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "g0000000000000000000"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.text);
    ID id(c.bytes);
    EXPECT_EQ(id.encode(), c.text);
    EXPECT_EQ(to_string(id), c.text);
    std::ostringstream out;
    out << id;
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(IdTest, ToVecIsTheTwelveBytes) {
  Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xff};
  // The expected string is given an explicit length of 12, so it is compared byte for byte,
  // including the final 0xff.
  EXPECT_EQ(ID(bytes).to_vec(), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\xff", 12));
}

TEST(IdTest, TextsSortLikeBytes) {
  // Neighbouring values across every byte position keep their order in text form.
  for (std::size_t pos = 0; pos < k_id_len; ++pos) {
    SCOPED_TRACE(pos);
    Bytes low{};
    Bytes high{};
    // 0x7f and 0x80 differ in every bit, with the top bit deciding, so a wrong bit order or a
    // signed byte comparison would reverse the pair.
    low[pos] = 0x7f;
    high[pos] = 0x80;
    EXPECT_LT(ID(low).encode(), ID(high).encode());
    EXPECT_LT(ID(low), ID(high));
  }
}

}  // namespace
}  // namespace qel::xid
