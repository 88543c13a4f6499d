// Lock and cycle identifiers, references and redemption steps typed by operators.

#include "qel_cli/src/commands/create/lock_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "sdk/src/account/account_id.h"
#include "codecs/src/hex.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::cli {
namespace {

struct IdentifierCase {
  std::string_view text;
  std::string_view hex;    // the bytes, when it converts
  std::string_view error;  // the message, when it does not
};

// A UUID in any accepted form, after trimming, gives its 16 bytes. Otherwise a lower-case `0x`
// prefix reads the rest as hex digits in either case, with even length. Failing that, `b64:` reads
// base64 with optional padding. Anything else is the trimmed UTF-8 text, so `0XAB` and `b64` are
// text. An empty body after either prefix gives zero bytes. Only empty or all-white-space input is
// refused.
TEST(ParseIdentifierBytesTest, TriesUuidThenHexThenBase64ThenText) {
  constexpr std::string_view k_uuid_hex = "67e5504410b1426f9247bb680e5fe0c8";
  const IdentifierCase cases[] = {
      // Every UUID form and either case gives the same 16 bytes, not the text.
      {"67e5504410b1426f9247bb680e5fe0c8", k_uuid_hex, ""},
      {"67E55044-10B1-426F-9247-BB680E5FE0C8", k_uuid_hex, ""},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8}", k_uuid_hex, ""},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", k_uuid_hex, ""},
      {"  67e55044-10b1-426f-9247-bb680e5fe0c8\t", k_uuid_hex, ""},
      {"0x0A0b", "0a0b", ""},
      {"0xABcd", "abcd", ""},
      {"0x", "", ""},
      {"0XAB", "30584142", ""},  // only a lower-case x makes hex
      {"0xABC", "", "lock_id hex value must have an even number of characters"},
      {"0xzz", "", "invalid lock_id hex value '0xzz': Invalid character 'z' at position 0"},
      {" 0xa g1 ", "", "invalid lock_id hex value ' 0xa g1 ': Invalid character ' ' at position 1"},
      {"b64:AQID", "010203", ""},
      {"b64:AQI=", "0102", ""},
      {"b64:AQI", "0102", ""},
      {"b64:", "", ""},
      {"b64", "623634", ""},
      {"b64:A", "",
       "invalid lock_id base64 value 'b64:A': Encoded text cannot have a 6-bit remainder."},
      {"b64:A*==", "", "invalid lock_id base64 value 'b64:A*==': Invalid byte 42, offset 1."},
      {"b64:AR==", "",
       "invalid lock_id base64 value 'b64:AR==': Invalid last symbol 82, offset 1."},
      {"lock-7", "6c6f636b2d37", ""},
      {"0", "30", ""},
      {"b", "62", ""},
      {" \u00a0lock \u2003", "6c6f636b", ""},  // Unicode white space is trimmed too
      {"   ", "", "lock_id cannot be empty"},
      {"", "", "lock_id cannot be empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto bytes = parse_identifier_bytes(c.text, "lock_id");
    // An empty expected error means the text must convert; the bytes are then compared as
    // lower-case hex.
    if (c.error.empty()) {
      ASSERT_TRUE(bytes.has_value()) << bytes.error().to_string();
      EXPECT_EQ(encode_hex(*bytes), c.hex);
    } else {
      ASSERT_FALSE(bytes.has_value());
      EXPECT_EQ(bytes.error().to_string(), c.error);
    }
  }
}

// Absent and empty both give empty bytes; any other text is kept exactly, with no trimming and no
// hex or base64 reading.
TEST(OptionalTextBytesTest, ReferencesTravelUntouched) {
  EXPECT_EQ(optional_text_bytes(std::nullopt), "");
  EXPECT_EQ(optional_text_bytes(std::string()), "");
  EXPECT_EQ(optional_text_bytes(std::string(" ref 1 ")), " ref 1 ");
  EXPECT_EQ(optional_text_bytes(std::string("0x01")), "0x01");
}

struct StepCase {
  std::string step;
  std::string error;  // empty: the step converts
};

// The step splits on colons into exactly four pieces, each trimmed. Account ids may carry a dash
// and surrounding white space, and the amount may carry a leading `+`.
TEST(ParseRedemptionStepTest, ConvertsFourTrimmedPieces) {
  const std::string holder = AccountId::from_indexes(1, {}, 3)->to_string();
  const std::string issuance = AccountId::from_indexes(1, {}, std::nullopt)->to_string();
  // Dashes and white space around the account ids are accepted.
  const std::string dashed = holder.substr(0, 8) + "-" + holder.substr(8);
  const auto step = parse_redemption_step(" a : " + dashed + " :" + issuance + ": +10 ");
  ASSERT_TRUE(step.has_value()) << step.error().to_string();
  EXPECT_EQ(step->lock_id(), "a");
  EXPECT_EQ(step->holder_account_id(), AccountId::from_str(holder)->to_bytes());
  EXPECT_EQ(step->issuance_account_id(), AccountId::from_str(issuance)->to_bytes());
  EXPECT_EQ(step->amount(), 10u);
}

// Three or five pieces give the format message; a colon inside a `b64:` lock id adds a piece.
// Account and amount faults name the piece and quote the whole step, and the holder is reported
// before the amount. Amounts must be unsigned and fit in 64 bits. Lock-id faults use the
// `step.lock_id` label.
TEST(ParseRedemptionStepTest, ReportsTheFirstFaultInCheckOrder) {
  const std::string h = AccountId::from_indexes(1, {}, 3)->to_string();
  const std::string i = AccountId::from_indexes(1, {}, std::nullopt)->to_string();
  // Depth 1 without the level's marker bit.
  const std::string deep = i.substr(0, 30) + "02";
  // The common tail of every wrong-piece-count message.
  const std::string expected =
      "': expected '<lock_id>:<holder_account_id>:<issuance_account_id>:<amount>'";
  const StepCase cases[] = {
      {"a:" + h + ":" + i, "invalid --step 'a:" + h + ":" + i + expected},
      {"a:" + h + ":" + i + ":1:2", "invalid --step 'a:" + h + ":" + i + ":1:2" + expected},
      // Identifier forms with a colon cannot work inside a step.
      {"b64:AQID:" + h + ":" + i + ":1",
       "invalid --step 'b64:AQID:" + h + ":" + i + ":1" + expected},
      {"a: xyz :" + i + ":1", "invalid holder account id 'xyz' in --step 'a: xyz :" + i +
                                  ":1': invalid length for raw ID byte slice"},
      // Both the holder and the amount are bad: the holder is reported.
      {"a:zz:" + i + ":-1", "invalid holder account id 'zz' in --step 'a:zz:" + i +
                                ":-1': invalid length for raw ID byte slice"},
      {"a:" + h + ":" + deep + ":1",
       "invalid issuance account id '" + deep + "' in --step 'a:" + h + ":" + deep +
           ":1': raw account ID value has invalid special bit values"},
      {"a:" + h + ":" + i + ":", "invalid amount '' in --step 'a:" + h + ":" + i +
                                     ":': cannot parse integer from empty string"},
      {"a:" + h + ":" + i + ":-5",
       "invalid amount '-5' in --step 'a:" + h + ":" + i + ":-5': invalid digit found in string"},
      {"a:" + h + ":" + i + ":18446744073709551616",
       "invalid amount '18446744073709551616' in --step 'a:" + h + ":" + i +
           ":18446744073709551616': number too large to fit in target type"},
      {" :" + h + ":" + i + ":1", "step.lock_id cannot be empty"},
      {"0xabc:" + h + ":" + i + ":1",
       "step.lock_id hex value must have an even number of characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const auto step = parse_redemption_step(c.step);
    ASSERT_FALSE(step.has_value());
    EXPECT_EQ(step.error().to_string(), c.error);
  }
}

}  // namespace
}  // namespace qel::cli
