// Account records from their wire records: where each conversion fails and what it carries.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/src/types/account.h"
#include "sdk/src/types/account_info.h"
#include "sdk/src/types/account_metadata.h"
#include "sdk/src/types/account_set.h"
#include "sdk/src/types/account_update.h"
#include "sdk/src/types/convert_list.h"
#include "wire_builders.h"

namespace qel {
namespace {

using namespace qel::test_support;
namespace tx = sdk::transaction;
namespace m = account_update_type;


// Builds a wire account with fixed values. The instrument's display code "A" differs from the
// account's own "B", so a test can tell which one the conversion takes. With `with_instrument`
// false the instrument is left unset.
tx::IndexedAccount indexed(const std::string& id, bool with_instrument = true) {
  tx::IndexedAccount wire;
  wire.set_id(id);
  wire.set_balance(500);
  wire.set_frozen(true);
  wire.set_balance_limit(1000);
  wire.set_locked_balance(7);
  wire.set_display_code("B");
  if (with_instrument) {
    auto& instrument = *wire.mutable_instrument();
    instrument.set_code("USD");
    instrument.set_decimal_places(2);
    instrument.set_display_code("A");
    instrument.set_description("dollars");
  }
  return wire;
}

TEST(AccountTest, ConvertsWithTheAccountsOwnDisplayCode) {
  auto wire = indexed(k_leaf);
  auto& issuance = *wire.mutable_issuance();
  issuance.set_issued_balance(10);
  issuance.set_non_leaf_children(2);
  issuance.set_leaf_children(3);
  auto account = Account::try_from(wire);
  ASSERT_TRUE(account.has_value());
  // The code "USD" and the two decimal places come from the instrument. The display code "B" comes
  // from the account.
  EXPECT_EQ(*account, (Account{*AccountId::try_from_be_slice(k_leaf), 500, true, "USD", "B", 2,
                               1000, Issuance{10, 2, 3, 0}}));
  // With no issuance message, the converted account has no issuance.
  EXPECT_EQ(Account::try_from(indexed(k_leaf))->issuance, std::nullopt);
}

// With k_short and no instrument the result is invalid() rather than InvalidLen, so the instrument
// is checked before the id. The other lines show which layout error each bad id fixture yields.
TEST(AccountTest, MissingInstrumentIsCheckedBeforeTheId) {
  EXPECT_EQ(Account::try_from(indexed(k_short, false)), tl::unexpected(invalid()));
  EXPECT_EQ(Account::try_from(indexed(k_short)),
            tl::unexpected(QelError(AccountIdError::InvalidLen)));
  EXPECT_EQ(Account::try_from(indexed(k_deep)),
            tl::unexpected(QelError(AccountIdError::InvalidDepth)));
  EXPECT_EQ(Account::try_from(indexed(k_unmarked)),
            tl::unexpected(QelError(AccountIdError::InvalidSpecialBits)));
}

// An empty parent id means the account is its own parent.
TEST(AccountInfoTest, EmptyParentIsTheAccountItself) {
  sdk::model::AccountInfo wire;
  wire.set_account_id(k_leaf);
  wire.set_public_name("Alice");
  wire.set_code("USD");
  wire.set_display_code("$");
  wire.set_decimal_places(2);
  auto info = AccountInfo::try_from(wire);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->parent_account_id, info->account_id);
  EXPECT_EQ(info->public_name, "Alice");
  EXPECT_EQ(info->display_code, "$");

  wire.set_parent_account_id(k_level);
  EXPECT_EQ(AccountInfo::try_from(wire)->parent_account_id.to_string(),
            "01800002000000000000000000000002");
  wire.set_parent_account_id(k_deep);
  EXPECT_EQ(AccountInfo::try_from(wire), tl::unexpected(QelError(AccountIdError::InvalidDepth)));
  // Both ids are bad here, and the account id's InvalidLen is reported rather than the parent's
  // InvalidDepth.
  wire.set_account_id(k_short);
  EXPECT_EQ(AccountInfo::try_from(wire), tl::unexpected(QelError(AccountIdError::InvalidLen)));
}

// Builds committed transaction 9 with context bytes 01ab. Its time in microseconds becomes
// milliseconds: 1'500'000 gives 1500 ms.
sdk::FinalizedTransaction account_tx(std::uint64_t micros = 1'500'000) {
  return committed(9, micros, unhex("01ab"));
}

TEST(AccountUpdateTest, CarriesTheResponseAndTheKind) {
  auto wire = account_tx();
  auto& freeze = *wire.mutable_request()->mutable_data()->mutable_set_freeze_state();
  freeze.set_account_id(k_leaf);
  freeze.set_frozen(true);
  auto update = AccountUpdate::try_from(wire);
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->tx_id, 9u);
  EXPECT_EQ(update->context_id.bytes, unhex("01ab"));
  EXPECT_TRUE(update->success);
  EXPECT_EQ(update->timestamp.time_since_epoch(), std::chrono::milliseconds(1500));
  EXPECT_EQ(update->update_type,
            AccountUpdateType(m::SetFrozen{*AccountId::try_from_be_slice(k_leaf), true}));

  // Any error in the response marks the update as failed, even though it still converts.
  wire.mutable_response()->mutable_error()->set_message("no");
  EXPECT_FALSE(AccountUpdate::try_from(wire)->success);
}

// Every missing part gives the same invalid(). account_tx alone carries no data kind, so it fails
// too, as does data with no kind set.
TEST(AccountUpdateTest, MissingPartsAreInvalidInOrder) {
  auto no_response = account_tx();
  no_response.clear_response();
  no_response.clear_request();
  EXPECT_EQ(AccountUpdate::try_from(no_response), tl::unexpected(invalid()));
  auto no_request = account_tx();
  no_request.clear_request();
  EXPECT_EQ(AccountUpdate::try_from(no_request), tl::unexpected(invalid()));
  auto no_data = account_tx();
  EXPECT_EQ(AccountUpdate::try_from(no_data), tl::unexpected(invalid()));
  auto empty_data = account_tx();
  empty_data.mutable_request()->mutable_data();
  EXPECT_EQ(AccountUpdate::try_from(empty_data), tl::unexpected(invalid()));
}

// Each case converts the data together with a separately given created id.
TEST(AccountUpdateTypeTest, EachKindMapsOrFails) {
  const AccountId leaf = *AccountId::try_from_be_slice(k_leaf);
  struct Case {
    std::string name;
    tx::TransactionData data;
    std::string created;
    Result<AccountUpdateType> want;
  };
  std::vector<Case> cases;
  {
    tx::TransactionData d;
    d.mutable_create_ledger_account()->set_issuance(true);
    // A new account takes its id from the created id, not from the data. An empty or malformed
    // created id gives a NewAccount with no id rather than an error.
    cases.push_back({"new account with id", d, k_leaf, m::NewAccount{leaf}});
    cases.push_back({"new account, no id", d, "", m::NewAccount{}});
    cases.push_back({"new account, bad id", d, k_unmarked, m::NewAccount{}});
  }
  {
    tx::TransactionData d;
    auto& s = *d.mutable_set_instrument();
    s.set_account_id(k_leaf);
    s.set_code("X");
    s.set_description("D");
    s.set_display_code("Y");
    s.set_decimal_places(4);
    // The instrument's description is not kept in the update.
    cases.push_back({"instrument", d, "", m::SetInstrument{leaf, "X", "Y", 4}});
    s.set_account_id(k_short);
    cases.push_back({"instrument, bad id", d, "", fail(AccountIdError::InvalidLen)});
  }
  {
    tx::TransactionData d;
    d.mutable_set_balance_limit()->set_account_id(k_leaf);
    d.mutable_set_balance_limit()->set_balance_limit(77);
    cases.push_back({"balance limit", d, "", m::SetBalanceLimit{leaf, 77}});
  }
  {
    tx::TransactionData d;
    d.mutable_set_display_code()->set_account_id(k_leaf);
    d.mutable_set_display_code()->set_display_code("€");
    cases.push_back({"display code", d, "", m::SetDisplayCode{leaf, "€"}});
  }
  {
    tx::TransactionData d;
    d.mutable_set_min_commits()->set_account_id(k_leaf);
    d.mutable_set_min_commits()->set_min_commits(3);
    d.mutable_set_min_commits()->add_commit_thresholds()->set_min_amount(5);
    // The commit thresholds are not carried; only the account and min_commits are.
    cases.push_back({"min commits", d, "", m::SetMinCommits{leaf, 3}});
    d.mutable_set_min_commits()->set_account_id(k_deep);
    cases.push_back({"min commits, bad id", d, "", fail(AccountIdError::InvalidDepth)});
  }
  {
    tx::TransactionData d;
    d.mutable_set_freeze_state()->set_account_id(k_unmarked);
    cases.push_back({"freeze, bad id", d, "", fail(AccountIdError::InvalidSpecialBits)});
  }
  {
    // The remaining kinds are all invalid for an account update. Each later case modifies the same
    // `d`.
    tx::TransactionData d;
    d.mutable_set_issuance_limit()->set_account_id(k_leaf);
    cases.push_back({"issuance limit", d, "", fail(invalid())});
    d.mutable_transfer();
    cases.push_back({"transfer", d, "", fail(invalid())});
    d.mutable_invoke_action();
    cases.push_back({"action", d, "", fail(invalid())});
    d.mutable_create_lock();
    cases.push_back({"lock", d, "", fail(invalid())});
    cases.push_back({"no kind", tx::TransactionData(), "", fail(invalid())});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AccountUpdateType::try_from(c.data, c.created), c.want);
  }
}

// One entry that fails to convert fails the whole list. An empty list converts to an empty result.
TEST(AccountUpdateTest, IssuanceLimitChangeFailsTheWholeList) {
  std::vector<sdk::FinalizedTransaction> list(3, account_tx());
  for (auto& wire : list) {
    wire.mutable_request()->mutable_data()->mutable_set_freeze_state()->set_account_id(k_leaf);
  }
  EXPECT_EQ(try_from_list<AccountUpdate>(list)->size(), 3u);
  list[1].mutable_request()->mutable_data()->mutable_set_issuance_limit()->set_account_id(k_leaf);
  EXPECT_EQ(try_from_list<AccountUpdate>(list), tl::unexpected(invalid()));
  EXPECT_EQ(try_from_list<AccountUpdate>(std::vector<sdk::FinalizedTransaction>{})->size(), 0u);
}

// The set id's 20 bytes of 0x01 print as 40 hex digits. With no accounts, the set converts to an
// empty list.
TEST(AccountSetTest, FirstBadEntryEndsTheConversion) {
  sdk::model::AccountSet wire;
  wire.set_id(std::string(20, '\x01'));
  wire.set_owner("owner");
  EXPECT_EQ(AccountSet::try_from(wire)->accounts, std::vector<AccountId>{});
  wire.add_accounts(k_leaf);
  wire.add_accounts(k_level);
  auto set = AccountSet::try_from(wire);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->id.to_string(), "0101010101010101010101010101010101010101");
  EXPECT_EQ(set->owner.bytes, "owner");
  EXPECT_EQ(set->accounts.size(), 2u);
  EXPECT_EQ(set->accounts[1].to_string(), "01800002000000000000000000000002");

  wire.clear_accounts();
  wire.add_accounts(k_leaf);
  // k_short comes before k_deep, so its InvalidLen is the error returned.
  wire.add_accounts(k_short);
  wire.add_accounts(k_deep);
  EXPECT_EQ(AccountSet::try_from(wire), tl::unexpected(QelError(AccountIdError::InvalidLen)));
}

// A default wire record converts with empty ids. A 16-byte id counts as a uuid.
TEST(AccountMetadataTest, EmptyDocumentConverts) {
  auto metadata = AccountMetadata::try_from(sdk::model::AccountMetadata());
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->id.to_string(), "");
  EXPECT_EQ(metadata->owner.to_string(), "");
  sdk::model::AccountMetadata wire;
  wire.set_id(std::string(16, '\0'));
  wire.set_isin("US0000000000");
  wire.set_issuer_bank_id("bank-1");
  metadata = AccountMetadata::try_from(wire);
  EXPECT_TRUE(metadata->id.is_uuid());
  EXPECT_EQ(metadata->isin, "US0000000000");
  EXPECT_EQ(metadata->issuer_bank_id, "bank-1");
}

}  // namespace
}  // namespace qel
