// Contract files shown as JSON, YAML and the pretty debug text.

#include <gtest/gtest.h>

#include "golden.h"
#include "protos/src/codec.h"
#include "qel_cli/src/collections/contracts.h"
#include "sdk/metadata.pb.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::collections::contracts {
namespace {

namespace tx = sdk::transaction;

// Builds a contract whose transactions field holds one encoded transfer batch, plus three
// endorsements of different shapes: one with a full signature, one with only a ledger id and no
// signature message, and one whose signature sets an algorithm but no key or signature bytes.
sdk::metadata::Contract sample_contract() {
  tx::CreateLedgerTransfers transfers;
  // valid_until is in microseconds; the trailing 500'000 is half a second, which ExpiryTexts shows
  // printing as a ".500" fraction.
  transfers.set_valid_until(1'700'000'000'500'000);
  auto* transfer = transfers.add_transfers();
  transfer->set_ledger_id("ledger-a");
  transfer->set_nonce(7);
  auto* step = transfer->mutable_transfer()->add_transfer_steps();
  step->set_from_account_id(std::string("\x01\x02", 2));
  step->set_to_account_id(std::string("\xab", 1));
  step->set_amount(500);
  sdk::metadata::Contract contract;
  // The contract carries its transfers as encoded bytes, so try_from must decode them; Failures
  // puts bytes here that do not decode.
  contract.set_transactions(protos::encode(transfers));
  auto* signed_one = contract.add_endorsements();
  signed_one->set_ledger_id("L1");
  signed_one->mutable_signature()->set_public_key(std::string("\x01\x02\x03", 3));
  signed_one->mutable_signature()->set_signature(std::string("\xff", 1));
  signed_one->mutable_signature()->set_algorithm(tx::Signature::ED25519_PH_SHA_512);
  contract.add_endorsements()->set_ledger_id("unsigned");
  auto* keyless = contract.add_endorsements();
  keyless->set_ledger_id("L3");
  keyless->mutable_signature()->set_algorithm(tx::Signature::P256_SHA256_ASN1);
  return contract;
}

TEST(ContractsTest, TextForms) {
  auto content = ContractContent::try_from(sample_contract());
  ASSERT_TRUE(content) << content.error().message;
  // Each format is compared with a golden file named "contract." plus the extension, after a
  // newline is appended to the text.
  const std::pair<Format, std::string_view> forms[] = {
      {Format::Json, "json"}, {Format::Yaml, "yaml"}, {Format::Raw, "debug"}};
  for (const auto& [format, extension] : forms) {
    auto text = contract_text(*content, format);
    ASSERT_TRUE(text) << text.error().message;
    QEL_EXPECT_GOLDEN("contract." + std::string(extension), *text + "\n");
  }
  // CSV is refused for contracts with an error, not printed as empty text.
  EXPECT_EQ(contract_text(*content, Format::Csv).error().message, "csv not supported on contracts");
  QEL_SKIP_IF_ACCEPTING();
}

TEST(ContractsTest, EmptyContract) {
  auto content = ContractContent::try_from(sdk::metadata::Contract{});
  ASSERT_TRUE(content);
  // A default contract still converts: the id comes out as 64 upper-case hex digits, and the
  // expiry, left at zero, reads as the epoch.
  EXPECT_EQ(content->id, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  EXPECT_EQ(content->valid_until, "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(*contract_text(*content, Format::Json),
            "{\n  \"id\": \"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855\",\n"
            "  \"valid_until\": \"1970-01-01 00:00:00 UTC\",\n  \"transfers\": [],\n"
            "  \"endorsements\": []\n}");
}

TEST(ContractsTest, ExpiryTexts) {
  // Fractions appear only when the microseconds are non-zero: 500'000 prints as ".500", a single
  // microsecond as ".000001", and a whole second has none. Years past four digits gain a leading
  // plus.
  EXPECT_EQ(format_valid_until(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(format_valid_until(1'700'000'000'000'000), "2023-11-14 22:13:20 UTC");
  EXPECT_EQ(format_valid_until(1'700'000'000'500'000), "2023-11-14 22:13:20.500 UTC");
  EXPECT_EQ(format_valid_until(1'700'000'000'000'001), "2023-11-14 22:13:20.000001 UTC");
  EXPECT_EQ(format_valid_until(253'402'300'800'000'000), "+10000-01-01 00:00:00 UTC");
}

TEST(ContractsTest, Failures) {
  sdk::metadata::Contract bad_algorithm = sample_contract();
  // The algorithm is set to a number that is not one of the enum's names; try_from refuses it and
  // quotes the number.
  bad_algorithm.mutable_endorsements(0)->mutable_signature()->set_algorithm(
      static_cast<tx::Signature::Algorithm>(3));
  EXPECT_EQ(ContractContent::try_from(bad_algorithm).error().message,
            "unknown signature algorithm 3");
  sdk::metadata::Contract bad_body;
  // Bytes that do not decode as a transfer batch make try_from fail, and show_contract fails on
  // bytes that do not decode at all.
  bad_body.set_transactions("\xff\xff");
  EXPECT_FALSE(ContractContent::try_from(bad_body));
  EXPECT_FALSE(show_contract("\xff\xff\xff", Format::Json));
}

// The expiry text ends with the calendar: a later expiry is an error, not a wrong date.
TEST(ContractsTest, LastDatedExpiry) {
  // Wraps a contract holding only an encoded valid_until, given in microseconds.
  const auto contract_until = [](std::uint64_t micros) {
    tx::CreateLedgerTransfers transfers;
    transfers.set_valid_until(micros);
    sdk::metadata::Contract contract;
    contract.set_transactions(protos::encode(transfers));
    return ContractContent::try_from(contract);
  };
  // This is the largest accepted expiry. One microsecond more, and UINT64_MAX, are refused instead
  // of wrapping. format_timestamp in the records tests reaches one year further than this.
  EXPECT_EQ(contract_until(8'210'266'876'799'999'999)->valid_until,
            "+262142-12-31 23:59:59.999999 UTC");
  EXPECT_EQ(contract_until(8'210'266'876'800'000'000).error().message, "expected valid timestamp");
  EXPECT_EQ(contract_until(UINT64_MAX).error().message, "expected valid timestamp");
}

}  // namespace
}  // namespace qel::collections::contracts
