/*
 * Tests the ledger's query service. It covers document lists paged by id that come with a ready
 * next request, bank and account-metadata lookups, recorded actions, transactions grouped by
 * context, the unsigned lookups, and refusals of bad signatures. Each test gets a fresh ledger and
 * a client whose signer signs every request envelope. seed writes documents straight into the
 * ledger, while accounts, actions and transfers go through submitted transactions and so receive
 * transaction ids. The ids in the expectations count from 1 in submission order.
 */
#include <limits>

#include <gtest/gtest.h>

#include "protos/src/insert.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "tests/ledger/tests/ledger_client.h"
#include "tests/ledger/tests/role_document.h"

namespace qel::test_support {
namespace {

// Passed as max_tx_id so the listings are not cut off by transaction id.
constexpr std::uint64_t k_no_tx_limit = std::numeric_limits<std::uint64_t>::max();

class QueriesTest : public ::testing::Test {
 protected:
  // All operations go into one batch, so the documents are stored by a single call. A refused
  // batch fails the test.
  void seed(std::initializer_list<sdk::Operation> operations) {
    sdk::DocumentOperations batch;
    for (const auto& operation : operations) *batch.add_operations() = operation;
    ASSERT_TRUE(ledger.seed_documents(batch));
  }

  TestLedger ledger;
  LedgerClient client{ledger};
};

// Keeps the order of the answer, so the comparisons check ordering as well as membership.
std::vector<std::string> ids_of(const sdk::ListRolesResponse& answer) {
  std::vector<std::string> ids;
  for (const auto& listed : answer.roles()) ids.push_back(listed.id());
  return ids;
}

TEST_F(QueriesTest, DocumentListsArePagedByIdWithTheNextRequest) {
  // The roles are inserted as c, a, b, yet answers come sorted by id.
  seed({protos::insert(role("c", "ops")), protos::insert(role("a", "ops", {{"team", "x"}})),
        protos::insert(role("b", "dev", {{"team", "x"}, {"tier", "1"}}))});
  sdk::ListRolesRequest request;
  // The name "ops" matches a and c. Both fit in one page, so no next request is offered.
  request.set_name("ops");
  auto answer = client.query.list_roles(client.signer.envelope(request));
  ASSERT_TRUE(answer);
  EXPECT_EQ(ids_of(*answer), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(answer->has_next_request());

  // Drops the name selection, so the label selection below applies alone.
  request.clear_filter();
  (*request.mutable_labels()->mutable_value())["team"] = "x";
  // Two roles carry team=x (a and b). A limit of 1 returns a, and the next request resumes after
  // last id "a" with the label filter kept.
  request.mutable_page()->set_limit(1);
  answer = client.query.list_roles(client.signer.envelope(request));
  ASSERT_TRUE(answer);
  EXPECT_EQ(ids_of(*answer), (std::vector<std::string>{"a"}));
  ASSERT_TRUE(answer->has_next_request());
  EXPECT_EQ(answer->next_request().page().last_id(), "a");
  EXPECT_EQ(answer->next_request().labels().value().at("team"), "x");

  // The next request is sent back unchanged and yields b, the final page.
  answer = client.query.list_roles(client.signer.envelope(answer->next_request()));
  ASSERT_TRUE(answer);
  EXPECT_EQ(ids_of(*answer), (std::vector<std::string>{"b"}));
  EXPECT_FALSE(answer->has_next_request());
}

TEST_F(QueriesTest, BanksAreListedFromALastId) {
  sdk::model::Bank bank;
  // Each bank goes in its own batch; the message is reused with only its id changed.
  for (const char* id : {"b1", "b2", "b3"}) {
    bank.set_id(id);
    seed({protos::insert(bank)});
  }
  sdk::ListBanksRequest request;
  // The listing starts after the last id, so b1 is excluded and b2 and b3 come back.
  request.mutable_page()->set_last_id("b1");
  auto answer = client.query.list_banks(client.signer.envelope(request));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->banks_size(), 2);
  EXPECT_EQ(answer->banks(0).id(), "b2");

  sdk::GetBankRequest get;
  get.set_id("b3");
  auto found = client.query.get_bank(client.signer.envelope(get));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id(), "b3");
}

TEST_F(QueriesTest, AccountMetadataFeedsTheAccountInfo) {
  const std::string root = client.create_account("", true);
  sdk::model::AccountMetadata metadata;
  metadata.set_id(root);
  metadata.set_public_name("Central");
  metadata.set_isin("XS0000000001");
  metadata.set_profile_image_url("http://127.0.0.1/logo.png");
  seed({protos::insert(metadata)});

  sdk::ListAccountMetadataRequest list;
  list.set_isin("XS0000000001");
  auto listed = client.query.list_account_metadata(client.signer.envelope(list));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->accounts_size(), 1);
  EXPECT_EQ(listed->accounts(0).id(), root);
  // An isin that matches nothing gives an empty list, not an error.
  list.set_isin("other");
  EXPECT_EQ(client.query.list_account_metadata(client.signer.envelope(list))->accounts_size(), 0);

  sdk::transaction::GetAccountRequest get;
  get.set_id(root);
  // The account info takes its public name and image from the seeded metadata. A root has an empty
  // parent id.
  auto info = client.query.get_account_info(client.signer.envelope(get));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->public_name(), "Central");
  EXPECT_EQ(info->profile_image_url(), "http://127.0.0.1/logo.png");
  EXPECT_EQ(info->parent_account_id(), "");
  auto stored = client.query.get_account_metadata(client.signer.envelope(get));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->public_name(), "Central");
}

TEST_F(QueriesTest, ActionsAreRecordedAndListed) {
  const std::string root = client.create_account("", true);
  const std::string leaf = client.create_account(root, false);
  sdk::transaction::TransactionData data;
  auto* invoke = data.mutable_invoke_action();
  invoke->set_name("ping");
  invoke->set_from_account(leaf);
  invoke->mutable_target()->set_account_id(root);
  invoke->set_payload("hello");
  // Signed by the client's signer with context "ctx", which the recorded action keeps.
  auto response = client.submit(data, client.signer, "ctx");
  ASSERT_TRUE(response);
  ASSERT_FALSE(response->has_error());
  // Same data renamed "pong" and sent without a context, so it takes the next transaction id.
  invoke->set_name("pong");
  ASSERT_FALSE(client.submit(data)->has_error());

  sdk::transaction::GetActionRequest get;
  get.set_tx_id(response->tx_id());
  auto action = client.query.get_action(client.signer.envelope(get));
  ASSERT_TRUE(action);
  EXPECT_EQ(action->name(), "ping");
  EXPECT_EQ(action->context_id(), "ctx");
  EXPECT_EQ(action->target().account_id(), root);
  EXPECT_EQ(action->payload(), "hello");
  // Transaction 1 is root's creation, so asking for it as an action gives NOT_FOUND.
  get.set_tx_id(1);  // an account creation, not an action
  EXPECT_EQ(client.query.get_action(client.signer.envelope(get)).error().error_code(), grpc::StatusCode::NOT_FOUND);

  sdk::transaction::ListActionsRequest list;
  // Filtering by name and sending account leaves out the ping action.
  list.set_name("pong");
  list.set_account_id(leaf);
  list.set_limit(20);
  list.set_max_tx_id(k_no_tx_limit);
  auto listed = client.query.list_actions(client.signer.envelope(list));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->actions_size(), 1);
  EXPECT_EQ(listed->actions(0).tx_id(), response->tx_id() + 1);
}

TEST_F(QueriesTest, TransactionsGroupByContextNewestFirst) {
  const std::string root = client.create_account("", true);
  const std::string leaf = client.create_account(root, false);
  // Root and leaf took ids 1 and 2, so these transfers are 3, 4 and 5.
  ASSERT_FALSE(client.submit(transfer_data(root, leaf, 5), client.signer, "g1")->has_error());  // 3
  ASSERT_FALSE(client.submit(transfer_data(root, leaf, 5), client.signer, "g2")->has_error());  // 4
  ASSERT_FALSE(client.submit(transfer_data(root, leaf, 5), client.signer, "g1")->has_error());  // 5

  sdk::GroupTransactionsRequest request;
  request.set_account_id(leaf);
  request.set_limit_groups(10);
  request.set_max_tx_id(k_no_tx_limit);
  auto answer = client.query.group_transactions(client.signer.envelope(request));
  ASSERT_TRUE(answer);
  std::vector<std::vector<std::uint64_t>> groups;
  for (const auto& group : answer->groups()) {
    groups.emplace_back();
    for (const auto& transaction : group.transactions()) groups.back().push_back(transaction.response().tx_id());
  }
  // The leaf's creation has no context id: a group of its own.
  EXPECT_EQ(groups, (std::vector<std::vector<std::uint64_t>>{{5, 3}, {4}, {2}}));

  // A group limit of 1 keeps only the newest group.
  request.set_limit_groups(1);
  EXPECT_EQ(client.query.group_transactions(client.signer.envelope(request))->groups_size(), 1);

  sdk::ListTransactionsRequest by_ids;
  by_ids.add_tx_ids(4);
  by_ids.add_tx_ids(2);
  by_ids.set_context_id("g1");  // the ids win over every other selection
  auto listed = client.query.list_transactions(client.signer.envelope(by_ids));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->transactions_size(), 2);
  // The first listed transaction is 4, the first id requested, although 2 is lower.
  EXPECT_EQ(listed->transactions(0).response().tx_id(), 4u);
}

TEST_F(QueriesTest, UnsignedLookupsAndSignatureRefusal) {
  ASSERT_FALSE(client.create_account("", true).empty());
  // Chain info and the offline key need no signed envelope. After the one account creation the
  // height is 1.
  auto chain = client.query.get_chain_info(google::protobuf::Empty());
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->block_height(), 1u);
  auto key = client.query.get_offline_key(google::protobuf::Empty());
  ASSERT_TRUE(key);
  EXPECT_EQ(key->offline_pk(), ledger.offline_public_key());
  EXPECT_EQ(key->offline_pk().size(), 32u);

  sdk::transaction::GetAccountRequest request;
  request.set_id(std::string(16, '\0'));
  auto envelope = client.signer.envelope(request);
  // Another signer's public key no longer matches the signature, so the lookup is refused before
  // any account is read.
  envelope.mutable_signature()->set_public_key(TestSigner(9).public_key());
  auto refused = client.query.get_indexed_account(envelope);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);
  EXPECT_EQ(refused.error().error_message(), "signature verification failed");

  // An unknown algorithm value gets its own message, distinct from a failed verification.
  envelope.mutable_signature()->set_algorithm(static_cast<sdk::transaction::Signature::Algorithm>(7));
  refused = client.query.get_indexed_account(envelope);
  EXPECT_EQ(refused.error().error_message(), "unsupported request signature algorithm");

  // A validly signed envelope carrying a role where a transfer request is expected is refused as
  // INVALID_ARGUMENT, not as UNAUTHENTICATED.
  auto wrong_record = client.query.get_transfer(client.signer.envelope(role("x", "y")));
  ASSERT_FALSE(wrong_record);
  EXPECT_EQ(wrong_record.error().error_code(), grpc::StatusCode::INVALID_ARGUMENT);
}

}  // namespace
}  // namespace qel::test_support
