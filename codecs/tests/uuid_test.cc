/*
 * Checks that UUIDs parse from the simple, hyphenated, braced and urn:uuid: forms and format in
 * lower case, how each parse error is worded, that they are built from exactly 16 bytes, and that
 * new ones are random version 4.
 */
#include "codecs/src/uuid.h"

#include <gtest/gtest.h>


namespace qel {
namespace {

TEST(UuidTest, ParsesTheFourForms) {
  for (std::string_view text :
       {"00112233445566778899AABBCCDDEEFF", "00112233-4455-6677-8899-aabbccddeeff",
        "{00112233-4455-6677-8899-AABBCCDDEEFF}", "urn:uuid:00112233-4455-6677-8899-aabbccddeeff"}) {
    SCOPED_TRACE(text);
    const auto u = parse_uuid(text);
    ASSERT_TRUE(u) << u.error().message;
    // Hex case is free on input; the default form is hyphenated lower case.
    EXPECT_EQ(format_uuid(*u), "00112233-4455-6677-8899-aabbccddeeff");
  }
}

TEST(UuidTest, ErrorsNameTheFault) {
  struct Case {
    std::string_view in, want;
  };
  // The prefix must be lower case. Positions in messages count from 1, so g at index 7 is reported
  // at 8, and a brace with no closing brace fails at 1. Groups count from 0 and must be 8, 4, 4, 4
  // and 12 long; text without hyphens must be 32 long.
  const Case cases[] = {
      {"URN:UUID:00112233-4455-6677-8899-aabbccddeeff",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
       "found `U` at 1"},
      {"0011223344556677", "invalid length: expected length 32 for simple format, found 16"},
      {"00112233-4455-6677-8899", "invalid group count: expected 5, found 4"},
      {"0011223-34455-6677-8899-aabbccddeeff",
       "invalid group length in group 0: expected 8, found 7"},
      {"00112233-4455-6677-8899-aabbccddeeff0", "invalid group length in group 4: expected 12, found 13"},
      {"0011223g-4455-6677-8899-aabbccddeeff",
       "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
       "found `g` at 8"},
      {"{00112233-4455-6677-8899-aabbccddeeff", "invalid character: expected an optional prefix of "
       "`urn:uuid:` followed by [0-9a-fA-F-], found `{` at 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const auto u = parse_uuid(c.in);
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error().message, c.want);
  }
}

TEST(UuidTest, FormsAndBytes) {
  const Uuid u = *uuid_from_bytes(std::string(16, '\xab'));
  EXPECT_EQ(format_uuid(u, UuidForm::Simple), "abababababababababababababababab");
  EXPECT_EQ(format_uuid(u, UuidForm::Braced), "{abababab-abab-abab-abab-abababababab}");
  EXPECT_EQ(format_uuid(u, UuidForm::Urn), "urn:uuid:abababab-abab-abab-abab-abababababab");
  // Any length but 16 is refused, the empty one included.
  EXPECT_EQ(uuid_from_bytes("12345").error().message, "invalid length: expected 16 bytes, found 5");
  EXPECT_EQ(uuid_from_bytes("").error().message, "invalid length: expected 16 bytes, found 0");
}

TEST(UuidTest, NewUuidsAreVersion4AndDiffer) {
  const Uuid a = new_uuid_v4();
  const Uuid b = new_uuid_v4();
  EXPECT_NE(a, b);
  for (const Uuid& u : {a, b}) {
    // The high nibble of byte 6 holds the version, and the top two bits of byte 8 must be 10.
    EXPECT_EQ(u[6] >> 4, 4);          // version
    EXPECT_EQ(u[8] & 0xC0, 0x80);     // RFC 4122 variant
  }
}

}  // namespace
}  // namespace qel
