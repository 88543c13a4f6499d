// Document ids, public keys and the document-id interface.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "codecs/src/hex.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/document_id.h"
#include "sdk/src/format/debug_form.h"

namespace qel {
namespace {

// Turns hex into raw bytes for test inputs. value() is taken without a check, so only valid hex is
// passed in.
std::string bytes_of(std::string_view hex) { return decode_hex(hex).value(); }

// from_str first tries the UUID forms: 32 bare hex digits, hyphenated, braced, or with a
// lower-case urn:uuid: prefix. All of these print hyphenated and in lower case. Any other text is
// read as hex of even length and printed in lower case. Empty text gives an empty id that is not a
// UUID.
TEST(ResourceIdTest, TextIsTriedAsUuidThenAsEvenLengthHex) {
  struct Case {
    std::string_view text;
    bool uuid;
    std::string_view bytes;    // hex of to_vec
    std::string_view printed;  // text form
  };
  constexpr Case k_cases[] = {
      {"00112233445566778899AABBCCDDEEFF", true, "00112233445566778899aabbccddeeff",
       "00112233-4455-6677-8899-aabbccddeeff"},
      {"00112233-4455-6677-8899-aabbccddeeff", true, "00112233445566778899aabbccddeeff",
       "00112233-4455-6677-8899-aabbccddeeff"},
      {"{00112233-4455-6677-8899-aabbccddeeff}", true, "00112233445566778899aabbccddeeff",
       "00112233-4455-6677-8899-aabbccddeeff"},
      {"urn:uuid:00112233-4455-6677-8899-aabbccddeeff", true, "00112233445566778899aabbccddeeff",
       "00112233-4455-6677-8899-aabbccddeeff"},
      {"ABCDEF", false, "abcdef", "abcdef"},
      {"", false, "", ""},
      {"1234", false, "1234", "1234"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.text);
    auto id = ResourceId::from_str(c.text);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->is_uuid(), c.uuid);
    EXPECT_EQ(encode_hex(id->to_vec()), c.bytes);
    EXPECT_EQ(id->to_string(), c.printed);
  }
}

TEST(ResourceIdTest, EveryOtherTextIsOneError) {
  // These texts have odd length, a 0x prefix, surrounding spaces, an upper-case URN prefix, or
  // non-hex letters. Each gives the same InvalidLen error, and resource_id_from_text reports the
  // same message.
  constexpr std::string_view k_bad[] = {
      "abc", "0x12", " 1234", "1234 ", "URN:UUID:00112233-4455-6677-8899-aabbccddeeff", "zz"};
  for (const auto text : k_bad) {
    SCOPED_TRACE(text);
    auto id = ResourceId::from_str(text);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error(), QelError(AccountIdError::InvalidLen));
    EXPECT_EQ(id.error().to_string(), "invalid length for raw ID byte slice");
    EXPECT_EQ(resource_id_from_text(text).error().message,
              "invalid length for raw ID byte slice");
  }
}

// from_bytes decides by length. Exactly 16 bytes make a UUID, even when all zero, while 20 bytes
// print as hex. An empty id equals a default-constructed one.
TEST(ResourceIdTest, WireBytesOfSixteenAreUuidsAndOthersHex) {
  const ResourceId zero = ResourceId::from_bytes(std::string(16, '\0'));
  EXPECT_TRUE(zero.is_uuid());
  EXPECT_EQ(zero.to_string(), "00000000-0000-0000-0000-000000000000");

  const std::string twenty = bytes_of("000102030405060708090a0b0c0d0e0f10111213");
  const ResourceId hex = ResourceId::from_bytes(twenty);
  EXPECT_FALSE(hex.is_uuid());
  EXPECT_EQ(hex.to_string(), "000102030405060708090a0b0c0d0e0f10111213");
  EXPECT_EQ(hex.to_vec(), twenty);
  EXPECT_EQ(*hex.to_shared_bytes(), twenty);
  // Compares the shared pointers themselves, so both calls must return the same buffer.
  EXPECT_EQ(hex.to_shared_bytes(), hex.to_shared_bytes());  // handed over, not copied

  const ResourceId empty = ResourceId::from_bytes("");
  EXPECT_FALSE(empty.is_uuid());
  EXPECT_EQ(empty.to_string(), "");
  EXPECT_EQ(empty, ResourceId());
}

// The debug form names the variant. Hex bytes are shown as a byte-string literal in which
// printable ASCII stays as it is, other bytes become \x escapes, and the quote is escaped. The
// pretty form puts the value on its own line, indented four spaces and followed by a comma.
TEST(ResourceIdTest, DebugFormNamesTheVariant) {
  EXPECT_EQ(ResourceId::from_str("00112233445566778899aabbccddeeff")->debug_string(),
            "Uuid(00112233-4455-6677-8899-aabbccddeeff)");
  EXPECT_EQ(ResourceId::from_bytes(std::string("ab\x01\"", 4)).debug_string(),
            "Hex(b\"ab\\x01\\\"\")");
  EXPECT_EQ(ResourceId().debug_string(), "Hex(b\"\")");
  // Over lines, the value stands on its own line inside the variant's parentheses.
  EXPECT_EQ(debug_pretty(*ResourceId::from_str("abcd")), "Hex(\n    b\"\\xab\\xcd\",\n)");
  EXPECT_EQ(debug_pretty(*ResourceId::from_str("00112233445566778899aabbccddeeff")),
            "Uuid(\n    00112233-4455-6677-8899-aabbccddeeff,\n)");
}

// Both ResourceId and Uuid meet the DocumentId concept. into_vec consumes the id and yields its
// raw bytes, so a Uuid gives all 16 bytes, leading zeros included.
TEST(DocumentIdTest, IdsGiveUpTheirBytes) {
  static_assert(DocumentId<ResourceId>);
  static_assert(DocumentId<Uuid>);
  EXPECT_EQ(into_vec(ResourceId::from_bytes("ab")), "ab");
  Uuid uuid{};
  uuid[15] = 7;
  EXPECT_EQ(into_vec(std::move(uuid)), std::string(15, '\0') + "\x07");
}

// Unpadded base64 is accepted, and printing adds the padding, so "AAA" reads as two bytes and
// prints as "AAA=". Empty text gives an empty key. A lone character, padding in the wrong place,
// or an alphabet character that is not base64 each fail with the offset shown.
TEST(PublicKeyTest, Base64TextReadsAndPrints) {
  struct Case {
    std::string_view text;
    std::string_view want;  // hex of the bytes, or the error message
    std::string_view printed;
  };
  constexpr Case k_cases[] = {
      {"AAAA", "000000", "AAAA"},
      {"AAA", "0000", "AAA="},
      {"", "", ""},
      {"b3duZXI=", "6f776e6572", "b3duZXI="},
      {"A", "Encoded text cannot have a 6-bit remainder.", ""},
      {"AB==", "Invalid last symbol 66, offset 1.", ""},
      {"AA=A", "Invalid byte 61, offset 2.", ""},
      {"AA-A", "Invalid byte 45, offset 2.", ""},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.text);
    auto key = PublicKey::from_str(c.text);
    if (!key) {
      EXPECT_EQ(key.error().message, c.want);
      continue;
    }
    EXPECT_EQ(encode_hex(key->to_vec()), c.want);
    EXPECT_EQ(key->to_string(), c.printed);
  }
}

TEST(PublicKeyTest, DebugFormListsTheBytes) {
  // debug_string and debug_line agree, listing the bytes in decimal; an empty key lists none.
  EXPECT_EQ(PublicKey{"\x01\xff"}.debug_string(), "PublicKey([1, 255])");
  EXPECT_EQ(debug_line(PublicKey{"\x01\xff"}), "PublicKey([1, 255])");
  EXPECT_EQ(PublicKey{}.debug_string(), "PublicKey([])");
}

}  // namespace
}  // namespace qel
