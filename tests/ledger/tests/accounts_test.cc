/*
 * Tests the account id helpers and the test ledger's handling of accounts. Ids built by the root,
 * issuance-child and leaf-child helpers are compared with fixed hex forms and checked for
 * validity, and malformed ids are refused. Through a TestLedger and a LedgerClient, accounts are
 * created in a hierarchy, read back through the indexed and info queries, refused on bad parents
 * or depth, and changed by setting transactions. The AccountsTest fixture declares the ledger
 * before the client, so the ledger is built before the client that is bound to it.
 */
#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "tests/ledger/account_ids.h"
#include "tests/ledger/tests/ledger_client.h"
#include "tests/support/hex_bytes.h"

namespace qel::test_support {
namespace {

using sdk::transaction::TransactionError;

TEST(AccountIds, NewIdsFollowTheLayout) {
  // level is issuance child 2 of root 1. deepest is three issuance levels below root 7, using
  // indices 1, 2 and 3.
  const std::string root1 = ledger::root_account_id(1);
  const std::string level = *ledger::issuance_child_id(root1, 2);
  std::string deepest = ledger::root_account_id(7);
  for (std::uint32_t index : {1u, 2u, 3u}) deepest = *ledger::issuance_child_id(deepest, index);
  struct Case {
    std::string id;
    std::string_view hex;
  };
  // Each built id must print as the given hex and pass is_valid_account_id.
  const Case cases[] = {
      {ledger::root_account_id(0), "00000000000000000000000000000000"},
      {ledger::leaf_child_id(ledger::root_account_id(0), 0), "00000000000000000000000000000001"},
      {level, "01800002000000000000000000000002"},
      {ledger::leaf_child_id(level, 3), "01800002000000000300000000000003"},
      {ledger::leaf_child_id(root1, 5), "01000000000500000000000000000001"},
      {deepest, "07800001800002800003000000000006"},
      {ledger::leaf_child_id(deepest, ledger::k_max_leaf_index), "07800001800002800003" "7fffffffff07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(to_hex(c.id), c.hex);
    EXPECT_TRUE(ledger::is_valid_account_id(c.id));
  }
  EXPECT_FALSE(ledger::issuance_child_id(deepest, 0));
  // Parents walk up one step at a time: the leaf's parent is level, level's parent is root1, and
  // root1 has none.
  EXPECT_EQ(to_hex(*ledger::parent_account_id(ledger::leaf_child_id(level, 3))), to_hex(level));
  EXPECT_EQ(to_hex(*ledger::parent_account_id(level)), to_hex(root1));
  EXPECT_FALSE(ledger::parent_account_id(root1));
  // The relation is directional: a descendant matches its root, but the root does not match its
  // descendant.
  EXPECT_TRUE(ledger::is_eq_or_descendant(ledger::leaf_child_id(level, 3), root1));
  EXPECT_FALSE(ledger::is_eq_or_descendant(root1, level));
}

TEST(AccountIds, MalformedIdsAreRefused) {
  for (std::string_view hex : {"00000000000000000000000000000002", "00000000000000000000000000000008",
                               "01800002800000000000000000000003", "000000000000000000000000000000"}) {
    SCOPED_TRACE(hex);
    EXPECT_FALSE(ledger::is_valid_account_id(from_hex(hex)));
  }
}

class AccountsTest : public ::testing::Test {
 protected:
  // On failure it records a failed expectation and returns a default IndexedAccount, so later
  // checks compare against defaults instead of dereferencing an error.
  sdk::transaction::IndexedAccount indexed(const std::string& id) {
    sdk::transaction::GetAccountRequest request;
    request.set_id(id);
    auto account = client.query.get_indexed_account(client.signer.envelope(request));
    EXPECT_TRUE(account) << account.error().error_message();
    return account ? *account : sdk::transaction::IndexedAccount();
  }

  TestLedger ledger;
  LedgerClient client{ledger};
};

TEST_F(AccountsTest, CreatedAccountsExistInTheHierarchy) {
  // An empty parent makes a root. The first root and its first children receive the fixed ids
  // checked below.
  const std::string root = client.create_account("", true, "USD");
  const std::string issuer = client.create_account(root, true, "");
  const std::string leaf = client.create_account(issuer, false, "");
  EXPECT_EQ(to_hex(root), "00000000000000000000000000000000");
  EXPECT_EQ(to_hex(issuer), "00800000000000000000000000000002");
  EXPECT_EQ(to_hex(leaf), "00800000000000000000000000000003");

  const auto root_record = indexed(root);
  // The root counts the issuer as its one non-leaf child, and the issuer counts the leaf as its
  // one leaf child.
  EXPECT_EQ(root_record.issuance().non_leaf_children(), 1u);
  EXPECT_EQ(root_record.instrument().code(), "USD");
  EXPECT_EQ(root_record.display_code(), "USD");
  EXPECT_EQ(root_record.min_commits(), 1u);
  EXPECT_EQ(indexed(issuer).issuance().leaf_children(), 1u);
  const auto leaf_record = indexed(leaf);
  EXPECT_FALSE(leaf_record.has_issuance());
  EXPECT_EQ(leaf_record.instrument().code(), "USD");  // held from the root

  sdk::transaction::GetAccountRequest request;
  request.set_id(leaf);
  auto info = client.query.get_account_info(client.signer.envelope(request));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->parent_account_id(), issuer);
  EXPECT_EQ(info->code(), "USD");
  EXPECT_EQ(info->decimal_places(), 2u);

  // An id that fits the layout but was never created is refused with NOT_FOUND and this exact
  // text.
  request.set_id(ledger::leaf_child_id(issuer, 9));
  auto missing = client.query.get_indexed_account(client.signer.envelope(request));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error_code(), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(missing.error().error_message(), "account not found");
}

TEST_F(AccountsTest, CreationRefusals) {
  const std::string root = client.create_account("", true);
  const std::string leaf = client.create_account(root, false);
  std::string deepest = root;
  // Adds three issuance levels below the root; the last of them is the parent in the "fourth
  // level" case.
  for (int level = 0; level < 3; ++level) deepest = client.create_account(deepest, true);
  struct Case {
    const char* name;
    std::string parent;
    bool issuance;
    int code;
  };
  const Case cases[] = {
      {"unknown parent", ledger::root_account_id(9), false, TransactionError::NOT_FOUND},
      {"malformed parent", "short", false, TransactionError::INVALID_ACCOUNT_ID},
      {"leaf parent", leaf, false, TransactionError::INVALID_ACCOUNT_ID},
      {"fourth level", deepest, true, TransactionError::ACCOUNT_DEPTH_EXCEEDED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Refusals come back as an error code in a delivered response, not as a failed call, and no
    // account id is returned with them.
    auto response = client.submit(create_account_data(c.parent, c.issuance));
    ASSERT_TRUE(response);
    EXPECT_EQ(error_code(*response), c.code);
    EXPECT_EQ(response->account_created(), "");
  }
  // A leaf below the deepest level is still possible.
  EXPECT_NE(client.create_account(deepest, false), "");
}

TEST_F(AccountsTest, SettingsChangeTheAccount) {
  const std::string root = client.create_account("", true);
  const std::string leaf = client.create_account(root, false);
  sdk::transaction::TransactionData data;
  // An ASSERT inside the lambda returns only from the lambda, not from the test.
  auto submit_ok = [&](sdk::transaction::TransactionData submitted) {
    auto response = client.submit(std::move(submitted));
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->has_error()) << response->error().message();
  };
  data.mutable_set_freeze_state()->set_account_id(leaf);
  data.mutable_set_freeze_state()->set_frozen(true);
  submit_ok(data);
  data.mutable_set_balance_limit()->set_account_id(leaf);
  data.mutable_set_balance_limit()->set_balance_limit(500);
  submit_ok(data);
  data.mutable_set_display_code()->set_account_id(leaf);
  data.mutable_set_display_code()->set_display_code("USD.L");
  submit_ok(data);
  auto* commits = data.mutable_set_min_commits();
  commits->set_account_id(leaf);
  commits->set_min_commits(2);
  // A threshold of 1000 raises the commits needed to 3, while the account's own minimum is 2.
  commits->add_commit_thresholds()->set_min_amount(1000);
  commits->mutable_commit_thresholds(0)->set_min_commits(3);
  submit_ok(data);
  data.mutable_set_issuance_limit()->set_account_id(root);
  data.mutable_set_issuance_limit()->set_issuance_limit(10'000);
  submit_ok(data);

  const auto account = indexed(leaf);
  EXPECT_TRUE(account.frozen());
  EXPECT_EQ(account.balance_limit(), 500u);
  EXPECT_EQ(account.display_code(), "USD.L");
  EXPECT_EQ(account.min_commits(), 2u);
  ASSERT_EQ(account.commit_thresholds_size(), 1);
  EXPECT_EQ(account.commit_thresholds(0).min_commits(), 3u);
  EXPECT_EQ(indexed(root).issuance().issuance_limit(), 10'000u);

  // Freezing a frozen account changes nothing; an issuance limit needs an issuance account.
  data.mutable_set_freeze_state()->set_account_id(leaf);
  data.mutable_set_freeze_state()->set_frozen(true);
  EXPECT_EQ(error_code(*client.submit(data)), TransactionError::UNMODIFIED_STATE);
  // The same setting on a leaf is refused with INVALID_ACCOUNT_ID.
  data.mutable_set_issuance_limit()->set_account_id(leaf);
  EXPECT_EQ(error_code(*client.submit(data)), TransactionError::INVALID_ACCOUNT_ID);
}

}  // namespace
}  // namespace qel::test_support
