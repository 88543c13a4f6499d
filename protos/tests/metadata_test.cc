/*
 * Tests type_url, any and protobuf<T> from metadata.h. any packs a metadata record into a
 * google.protobuf.Any whose URL is a bare name with no prefix. protobuf<T> gives the record back
 * only when the URL equals T's exactly and the value decodes; otherwise it gives nothing.
 * kinds_accepting checks that an entry is claimed by one kind at most.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/metadata.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using google::protobuf::Any;
using namespace sdk::metadata;
using qel::test_support::from_hex;
using qel::test_support::to_hex;

// Builds an Any by hand from a URL and hex value, for URLs and bytes that any() would not produce.
Any entry(std::string_view url, std::string_view value_hex = "") {
  Any out;
  out.set_type_url(std::string(url));
  out.set_value(from_hex(value_hex));
  return out;
}

// How many of the ten readable kinds accept the entry.
int kinds_accepting(const Any& e) {
  // Each has_value() counts as 0 or 1, so the sum is how many of the ten kinds accept the entry.
  return protobuf<Attachment>(e).has_value() + protobuf<Memo>(e).has_value() +
         protobuf<Fee>(e).has_value() + protobuf<Withdraw>(e).has_value() +
         protobuf<Deposit>(e).has_value() + protobuf<Contract>(e).has_value() +
         protobuf<SelfTransfer>(e).has_value() + protobuf<RebalanceTransfer>(e).has_value() +
         protobuf<TokenWithdraw>(e).has_value() + protobuf<OfflineTransfer>(e).has_value();
}

// The length column catches stray or trailing characters that a prefix match could hide.
// TokenWithdraw is the one kind whose URL is the name OfflineToken.
TEST(MetadataTypeUrl, FullNameWithoutPrefixExceptTokenWithdraw) {
  struct Case {
    std::string_view url;
    std::string_view want;
    std::size_t length;
  };
  const Case k_cases[] = {
      {type_url<Attachment>(), "qel.sdk.metadata.Attachment", 27},
      {type_url<Memo>(), "qel.sdk.metadata.Memo", 21},
      {type_url<Fee>(), "qel.sdk.metadata.Fee", 20},
      {type_url<Withdraw>(), "qel.sdk.metadata.Withdraw", 25},
      {type_url<Deposit>(), "qel.sdk.metadata.Deposit", 24},
      {type_url<Contract>(), "qel.sdk.metadata.Contract", 25},
      {type_url<SelfTransfer>(), "qel.sdk.metadata.SelfTransfer", 29},
      {type_url<RebalanceTransfer>(), "qel.sdk.metadata.RebalanceTransfer", 34},
      {type_url<TokenWithdraw>(), "qel.sdk.metadata.OfflineToken", 29},
      {type_url<OfflineTransfer>(), "qel.sdk.metadata.OfflineTransfer", 32},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.url, c.want);
    EXPECT_EQ(c.url.size(), c.length);
  }
  // Every URL but TokenWithdraw's is the record's own full name.
  EXPECT_EQ(type_url<Memo>(), Memo::descriptor()->full_name());
  EXPECT_EQ(type_url<OfflineTransfer>(), OfflineTransfer::descriptor()->full_name());
}

// Default records encode to empty values. 300 is 08 ac02 under field 1. The contract is
// transactions 0a00 as field 1, then one endorsement with ledger_id "L" as field 2.
TEST(MetadataAny, PacksTheUrlAndTheEncoding) {
  struct Case {
    const char* name;
    Any packed;
    std::string_view url;
    std::string_view value_hex;
  };
  Contract contract;
  contract.set_transactions(from_hex("0a00"));
  contract.add_endorsements()->set_ledger_id("L");
  OfflineTransfer input_300;
  input_300.set_input(300);
  const Case k_cases[] = {
      {"memo with text", any(memo("hi")), "qel.sdk.metadata.Memo", "0a026869"},
      {"memo without text", any(memo("")), "qel.sdk.metadata.Memo", ""},
      {"token withdraw", any(TokenWithdraw()), "qel.sdk.metadata.OfflineToken", ""},
      {"offline transfer 0", any(OfflineTransfer()), "qel.sdk.metadata.OfflineTransfer", ""},
      {"offline transfer 300", any(input_300), "qel.sdk.metadata.OfflineTransfer", "08ac02"},
      {"contract", any(contract), "qel.sdk.metadata.Contract", "0a020a00 1203 0a014c"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.packed.type_url(), c.url);
    EXPECT_EQ(to_hex(c.packed.value()), to_hex(from_hex(c.value_hex)));
  }
}

// Matching is exact: a URL prefix, a leading slash, other letter case, a trailing space, a cut-off
// name and an empty URL are refused by every kind.
TEST(MetadataProtobuf, ReadsOnlyItsOwnExactUrl) {
  const auto read = protobuf<Memo>(any(memo("hello")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->plaintext(), "hello");
  EXPECT_EQ(kinds_accepting(any(memo("hello"))), 1);

  const Any k_not_memo[] = {
      entry("type.googleapis.com/qel.sdk.metadata.Memo", "0a0161"),
      entry("/qel.sdk.metadata.Memo", "0a0161"),
      entry("qel.sdk.metadata.memo", "0a0161"),
      entry("qel.sdk.metadata.Memo ", "0a0161"),
      entry("qel.sdk.metadata.Mem", "0a0161"),
      entry("", "0a0161"),
  };
  for (const Any& e : k_not_memo) {
    SCOPED_TRACE(e.type_url());
    EXPECT_EQ(kinds_accepting(e), 0);
  }
}

// Only the OfflineToken URL is read as TokenWithdraw. The record's own full name is refused by all
// ten kinds.
TEST(MetadataProtobuf, TokenWithdrawTravelsAsOfflineToken) {
  EXPECT_TRUE(protobuf<TokenWithdraw>(entry("qel.sdk.metadata.OfflineToken")));
  EXPECT_EQ(kinds_accepting(entry("qel.sdk.metadata.OfflineToken")), 1);
  EXPECT_FALSE(protobuf<TokenWithdraw>(entry("qel.sdk.metadata.TokenWithdraw")));
  EXPECT_EQ(kinds_accepting(entry("qel.sdk.metadata.TokenWithdraw")), 0);
  EXPECT_TRUE(protobuf<TokenWithdraw>(any(TokenWithdraw())));
}

// Any decode error gives an empty result rather than a partial record. An unknown field is
// skipped, so "0805" still reads as a Fee and as a RebalanceTransfer.
TEST(MetadataProtobuf, ValueThatDoesNotDecodeYieldsNothing) {
  // Not UTF-8 in a text field.
  EXPECT_FALSE(protobuf<Memo>(entry("qel.sdk.metadata.Memo", "0a01ff")));
  // A key of field 0.
  EXPECT_FALSE(protobuf<Fee>(entry("qel.sdk.metadata.Fee", "00")));
  // Runs past its end.
  EXPECT_FALSE(protobuf<Contract>(entry("qel.sdk.metadata.Contract", "0a05aa")));
  // Field 1 is unknown to Fee and skipped.
  EXPECT_TRUE(protobuf<Fee>(entry("qel.sdk.metadata.Fee", "0805")));
  EXPECT_TRUE(protobuf<RebalanceTransfer>(entry("qel.sdk.metadata.RebalanceTransfer", "0805")));
}

// Empty values decode to records holding their defaults, so default records round trip.
TEST(MetadataProtobuf, DefaultsRoundTrip) {
  const auto empty_memo = protobuf<Memo>(any(memo("")));
  ASSERT_TRUE(empty_memo);
  EXPECT_EQ(empty_memo->plaintext(), "");
  const auto input_0 = protobuf<OfflineTransfer>(any(OfflineTransfer()));
  ASSERT_TRUE(input_0);
  EXPECT_EQ(input_0->input(), 0u);
}

// In 0a05ffff the length 5 runs past the two bytes that follow, so the bytes are not a valid
// CreateLedgerTransfers. Contract still keeps them as opaque bytes, and later endorsements are
// appended after the existing ones, in order.
TEST(Contract, TransactionsPassThroughEndorsingUnchanged) {
  // Bytes that are no CreateLedgerTransfers still make a contract.
  const std::string k_transactions = from_hex("0a05ffff");
  Contract contract;
  contract.set_transactions(k_transactions);
  contract.add_endorsements()->set_ledger_id("first");
  auto read = decode<Contract>(encode(contract));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_FALSE(decode<sdk::transaction::CreateLedgerTransfers>(read->transactions()));

  read->add_endorsements()->set_ledger_id("second");
  const auto written = decode<Contract>(encode(*read));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->transactions(), k_transactions);
  ASSERT_EQ(written->endorsements_size(), 2);
  EXPECT_EQ(written->endorsements(0).ledger_id(), "first");
  EXPECT_EQ(written->endorsements(1).ledger_id(), "second");
}

// The context lists the innermost record and field first, then the field that holds it.
TEST(Contract, DecodeErrorNamesRecordAndField) {
  // Endorsement.ledger_id that is not UTF-8.
  const auto read = decode<Contract>(from_hex("1203 0a01ff"));
  ASSERT_FALSE(read);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Endorsement", "ledger_id"}, {"Contract", "endorsements"}};
  EXPECT_EQ(read.error().context, want);
  // A default CreateLedgerTransfers encodes to no bytes.
  EXPECT_EQ(to_hex(encode(sdk::transaction::CreateLedgerTransfers())), "");
}

}  // namespace
}  // namespace qel::protos
