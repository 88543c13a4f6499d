/*
 * Builds model records with setter lambdas and checks their protobuf encoding against hex written
 * field by field, where the spaces only group bytes for reading. The Records cases go through
 * expect_wire. The Decoding test reads hex back and re-encodes it to show which input survives.
 * The last test checks that a decode failure reports the chain of record and field names, from the
 * innermost record outward.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/tests/wire_case.h"
#include "sdk/model/model.pb.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using sdk::model::AccountInfo;
using sdk::model::AccountMetadata;
using sdk::model::AccountSet;
using sdk::model::Bank;
using sdk::model::BankAccountRef;
using test_support::decode_hex;
using test_support::expect_wire;
using qel::test_support::from_hex;
using test_support::record;
using qel::test_support::to_hex;
using test_support::WireCase;
using Context = std::vector<std::pair<std::string, std::string>>;

TEST(ModelWire, Records) {
  const WireCase k_cases[] = {
      {"active bank leaves status out", record<Bank>([](Bank& b) { b.set_short_name("s"); }),
       "1a0173"},
      {"pending bank", record<Bank>([](Bank& b) { b.set_status(Bank::PENDING); }), "3001"},
      {"bank with a default account", record<Bank>([](Bank& b) { b.add_accounts(); }), "2a00"},
      {"bank fields in order",
       record<Bank>([](Bank& b) {
         // Setters run from the highest field down, yet the expected bytes start with id (key 0a,
         // field 1) and end with bic_swift_code (key 5a, field 11), so the output follows field
         // numbers, not call order.
         b.set_bic_swift_code("k");
         b.set_description("j");
         b.set_logo_url("i");
         b.set_endpoint("h");
         b.set_country_code("g");
         b.set_status(Bank::TERMINATED);
         // The nested account encodes as 0a01aa then 1001 (DRM is 1), wrapped as 2a05 under
         // accounts, field 5.
         auto* account = b.add_accounts();
         account->set_account_id("\xaa");
         account->set_account_type(BankAccountRef::DRM);
         b.set_display_name("d");
         b.set_short_name("s");
         b.set_owner("o");
         b.set_id("\x01");
       }),
       "0a0101 12016f 1a0173 220164 2a05 0a01aa 1001 3003 3a0167 420168 4a0169 52016a 5a016b"},
      {"account set without accounts", record<AccountSet>([](AccountSet& s) { s.set_owner("k"); }),
       "0a016b"},
      {"account set keeps equal ids and empty ones",
       record<AccountSet>([](AccountSet& s) {
         // Repeated bytes keep duplicates and an empty entry, each under its own 12 key; the id
         // lands last at field 7 (key 3a).
         s.add_accounts("\xaa");
         s.add_accounts("\xaa");
         s.add_accounts("");
         s.set_id("\x07");
       }),
       "1201aa 1201aa 1200 3a0107"},
      {"account metadata with only id",
       record<AccountMetadata>([](AccountMetadata& m) { m.set_id(std::string(16, '\x5a')); }),
       "6210 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"},
      {"account metadata fields in order",
       record<AccountMetadata>([](AccountMetadata& m) {
         m.set_issuer_bank_id("h");
         m.set_dti("g");
         m.set_isin("f");
         m.set_id("\x01");
         m.set_public_name("d");
         m.set_name("c");
         m.set_profile_image_url("b");
         m.set_owner("a");
       }),
       "0a0161 4a0162 520163 5a0164 620101 6a0166 720167 7a0168"},
      {"account info",
       record<AccountInfo>([](AccountInfo& i) {
         i.set_account_id("\xaa");
         i.set_parent_account_id("\xbb");
         i.set_public_name("p");
         i.set_profile_image_url("u");
         i.set_code("c");
         i.set_decimal_places(2);
         i.set_display_code("d");
       }),
       "0a01aa 1201bb 1a0170 220175 2a0163 3002 3a0164"},
  };
  for (const auto& c : k_cases) expect_wire(c);
}

TEST(ModelWire, Decoding) {
  // ACTIVE is the value an empty input gives, which is why the first case writes no status bytes.
  EXPECT_EQ(decode_hex<Bank>("").status(), Bank::ACTIVE);
  EXPECT_EQ(decode_hex<Bank>("2a00").accounts_size(), 1);
  // A singular field seen twice keeps the later value.
  EXPECT_EQ(decode_hex<Bank>("1a0161 1a0162").short_name(), "b");

  const auto bank = decode_hex<Bank>("3007 2a02 1005");
  // The numbers 7 and 5 are kept as read rather than rejected.
  EXPECT_EQ(static_cast<int>(bank.status()), 7);
  ASSERT_EQ(bank.accounts_size(), 1);
  EXPECT_EQ(static_cast<int>(bank.accounts(0).account_type()), 5);
  // Re-encoding puts accounts (field 5) ahead of status (field 6), though the input had them the
  // other way round.
  EXPECT_EQ(to_hex(encode(bank)), "2a021005" "3007");

  // Numbers 2 to 8 are not fields of AccountMetadata.
  const auto metadata = decode_hex<AccountMetadata>("1001 1a0178 2200 2d00000000 3801 4200 620101");
  // The skipped entries cover the varint, length-delimited and fixed32 wire types, and none of
  // them comes back on encoding.
  EXPECT_EQ(to_hex(encode(metadata)), "620101");

  const auto info = decode_hex<AccountInfo>("0a01aa");
  EXPECT_EQ(info.parent_account_id(), "");
  EXPECT_EQ(info.decimal_places(), 0u);
}

TEST(ModelWire, FaultInABankAccountNamesBothRecords) {
  // Inside accounts, 1200 sends account_type (field 2) as length-delimited although it is a
  // varint, and the context lists the inner record before the outer one.
  const auto bad = decode<Bank>(from_hex("2a02 1200"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().context,
            (Context{{"BankAccountRef", "account_type"}, {"Bank", "accounts"}}));
  // The byte ff alone is not valid UTF-8, so a string field holding it fails to decode.
  EXPECT_FALSE(decode<Bank>(from_hex("1a01ff")));
  // The length 05 claims more bytes than the single aa that follows.
  EXPECT_FALSE(decode<AccountSet>(from_hex("1205aa")));
}

}  // namespace
}  // namespace qel::protos
