// `qel update bank`: the bank values of `create bank` as the update reads them, the partial
// bank document and its mask as the ledger recorded them.

#include <gtest/gtest.h>

#include "sdk/model/model.pb.h"
#include "tests/e2e/update_fixture.h"

namespace qel::test_support {
namespace {

using Paths = std::vector<std::string>;
using sdk::model::Bank;
using sdk::model::BankAccountRef;

// QEL_OVER_BOTH_TRANSPORTS at the end instantiates every test here once per transport.
class UpdateBanksE2e : public UpdateE2e {};

TEST_P(UpdateBanksE2e, GivenFieldsInTheirFixedOrder) {
  // The options come in scrambled order and use the aliases -a, --sn, --bsc, --cc and -o. The
  // empty -o and --description are still fields that were given.
  const QelCase cases[] = {
      {"options in any order, aliases",
       {"update", "b", k_bank, "--bsc", " ABCDEFGH ", "--cc", " usa", "-a", "cbdc:01ab", "--status",
        "SUSPENDED", "--sn", "Short", "-a", std::string("DRM:") + k_bank, "-a", "cbdc:",
        "--endpoint", "  https://bank.example/api ", "-o", "", "--description", ""},
       0, "document was successfully updated\n", {}},
  };
  expect_runs(cases);
  const auto operation = last_operation().update_document();
  EXPECT_EQ(operation.collection(), "banks");
  EXPECT_EQ(operation.primary_key().bytes_value(), bank_bytes);
  EXPECT_FALSE(operation.merge_repeated());  // the given list replaces the stored one
  // The mask follows a fixed field order (owner, short_name, accounts, status, country_code,
  // endpoint, description, bic_swift_code), not the order of the options. An empty value still
  // appears in it.
  EXPECT_EQ(Paths(operation.field_mask().paths().begin(), operation.field_mask().paths().end()),
            (Paths{"owner", "short_name", "accounts", "status", "country_code", "endpoint",
                   "description", "bic_swift_code"}));
  const Bank bank = last_document<Bank>();
  EXPECT_EQ(bank.id(), bank_bytes);
  EXPECT_EQ(bank.owner(), "");
  EXPECT_EQ(bank.short_name(), "Short");
  ASSERT_EQ(bank.accounts_size(), 3);
  // Each -a keeps its position: cbdc:01ab gives bytes 0x01 0xab, DRM: plus k_bank gives the bank's
  // own bytes, and a bare cbdc: gives an empty id.
  EXPECT_EQ(bank.accounts(0).account_type(), BankAccountRef::CBDC);
  EXPECT_EQ(bank.accounts(0).account_id(), "\x01\xab");
  EXPECT_EQ(bank.accounts(1).account_type(), BankAccountRef::DRM);
  EXPECT_EQ(bank.accounts(1).account_id(), bank_bytes);
  EXPECT_EQ(bank.accounts(2).account_id(), "");
  EXPECT_EQ(bank.status(), Bank::SUSPENDED);
  EXPECT_EQ(bank.country_code(), " usa");  // taken as typed, unlike create bank
  // Endpoint and BIC are trimmed of the spaces they were typed with; the country code is not.
  EXPECT_EQ(bank.endpoint(), "https://bank.example/api");
  EXPECT_EQ(bank.bic_swift_code(), "ABCDEFGH");
}

TEST_P(UpdateBanksE2e, RefusalsAndNothingGivenSendNothing) {
  const std::string reason =
      "invalid BIC format (expected 8 or 11 chars: A-Z{6} + A-Z0-9{2} + optional A-Z0-9{3})";
  // These are refused while the arguments are parsed, before anything is sent.
  const UsageCase usage[] = {
      {{"update", "bank", k_bank, "--status", "inactive"},
       "error: invalid value 'inactive' for '--status <STATUS>': invalid status: no match found"},
      {{"update", "bank", k_bank, "--bsc", "abcdefgh"},
       "error: invalid value 'abcdefgh' for '--bic-swift-code <BIC_SWIFT_CODE>': " + reason},
      {{"update", "bank", k_bank, "-a", "visa:12"},
       "error: invalid value 'visa:12' for '--account <ACCOUNTS>': invalid account_type 'visa': "
       "no match found"},
  };
  expect_usage_errors(usage);
  // With only the id, qel warns and exits 0. The odd-length "abc" is refused even though the
  // account before it is valid. The '*' sits at offset 1 of the owner. expect_runs_sending_nothing
  // requires that the ledger received nothing in any of these cases.
  const QelCase cases[] = {
      {"only the id", {"update", "bank", k_bank}, 0,
       "warning: no fields specified, nothing was updated\n", {}},
      {"odd hex account id", {"update", "bank", k_bank, "-a", "cbdc:01", "-a", "drm:abc"}, 1, "",
       {"error: id must be a uuid or hex"}},
      {"owner not base64", {"update", "bank", k_bank, "-o", "A*=="}, 1, "",
       {"error: Invalid byte 42, offset 1."}},
  };
  expect_runs_sending_nothing(cases);
}

QEL_OVER_BOTH_TRANSPORTS(UpdateBanksE2e);

}  // namespace
}  // namespace qel::test_support
