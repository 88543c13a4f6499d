/*
 * Tests the ledger's server streams for transfers, accounts, actions, resources and metrics. It
 * covers how a starting transaction id replays history, how ending observations first drains each
 * stream's queue, and how a bad signature, a lifetime limit or a destroyed ledger end a stream.
 * next_ids pulls one message and flattens it to transaction ids, so each test compares against the
 * ids its own submissions received. The fixture's three account creations take ids 1 to 3, so the
 * first transaction in a test is 4. Streams are opened before submitting, which is how they see
 * later transactions.
 */
#include <gtest/gtest.h>

#include "protos/src/insert.h"
#include "sdk/rbac.pb.h"
#include "tests/ledger/tests/ledger_client.h"

namespace qel::test_support {
namespace {

using Stream = protos::ServerStream<sdk::FinalizedTransactions>;

// The transaction ids of a stream's next message; fails the test on an error or the end.
std::vector<std::uint64_t> next_ids(Stream& stream) {
  // No value means the stream has ended, and a false result carries an error. Both fail the test
  // and give an empty list, so the caller's comparison fails too instead of reading further.
  auto item = stream.next();
  EXPECT_TRUE(item.has_value()) << "the stream ended";
  if (!item) return {};
  EXPECT_TRUE(*item) << item->error().error_message();
  if (!*item) return {};
  std::vector<std::uint64_t> ids;
  for (const auto& transaction : (*item)->transactions()) ids.push_back(transaction.response().tx_id());
  return ids;
}

class ObservationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = client.create_account("", true);  // 1
    alice = client.create_account(root, false);  // 2
    bob = client.create_account(root, false);  // 3
  }

  // An empty account list observes every account. `from` sets the transaction id from which
  // earlier history is replayed; leaving it unset means only later transactions arrive.
  sdk::RequestEnvelope observe(std::vector<std::string> accounts, std::optional<std::uint64_t> from = {}) {
    sdk::ObserveAccountsRequest request;
    for (auto& account : accounts) request.add_involved_accounts(std::move(account));
    if (from) request.mutable_starting_from()->set_tx_id(*from);
    // The request is signed by the client's signer into an envelope, as every query in these tests
    // is.
    return client.signer.envelope(request);
  }

  TestLedger ledger;
  LedgerClient client{ledger};
  std::string root, alice, bob;
};

TEST_F(ObservationsTest, StreamDeliversALaterTransfer) {
  auto stream = client.query.observe_transfers(observe({bob}));
  ASSERT_TRUE(stream);
  ASSERT_FALSE(client.transfer(root, alice, 50)->has_error());  // 4: not bob's
  ASSERT_FALSE(client.transfer(alice, bob, 20)->has_error());   // 5
  // Transaction 4 involves only root and alice, so bob's stream skips it. The first message holds
  // 5 (bob receiving) and the next holds 6 (bob sending).
  EXPECT_EQ(next_ids(*stream), (std::vector<std::uint64_t>{5}));
  ASSERT_FALSE(client.transfer(bob, alice, 1)->has_error());  // 6
  EXPECT_EQ(next_ids(*stream), (std::vector<std::uint64_t>{6}));
}

// Ending the observations lets each send what it has queued, then end with OK; a later one runs.
TEST_F(ObservationsTest, EndedObservationsSendTheirQueueFirst) {
  auto stream = client.query.observe_transfers(observe({}));
  ASSERT_TRUE(stream);
  ASSERT_FALSE(client.transfer(root, alice, 50)->has_error());  // 4
  // Transaction 4 is already queued when the end is called, so the stream delivers it before
  // ending.
  ledger.end_observations();
  EXPECT_EQ(next_ids(*stream), (std::vector<std::uint64_t>{4}));
  EXPECT_FALSE(stream->next().has_value());  // ended with OK

  auto later = client.query.observe_transfers(observe({}));
  ASSERT_TRUE(later);
  // Only the new stream counts as open; the ended one no longer does.
  EXPECT_EQ(ledger.open_observations(), 1u);
  ASSERT_FALSE(client.transfer(root, alice, 1)->has_error());  // 5
  EXPECT_EQ(next_ids(*later), (std::vector<std::uint64_t>{5}));
  // Ending with a non-OK status makes the next read an error carrying that status's message
  // instead of a plain end.
  ledger.end_observations(grpc::Status(grpc::StatusCode::UNAVAILABLE, "ledger going away"));
  auto failed = later->next();
  ASSERT_TRUE(failed.has_value());
  ASSERT_FALSE(*failed);
  EXPECT_EQ(failed->error().error_message(), "ledger going away");
}

TEST_F(ObservationsTest, StartingPointReplaysEarlierTransactions) {
  ASSERT_FALSE(client.transfer(root, alice, 50)->has_error());  // 4
  ASSERT_FALSE(client.transfer(root, bob, 50)->has_error());    // 5
  // Starting from 5 replays 5 but not 4.
  auto transfers = client.query.observe_transfers(observe({}, 5));
  ASSERT_TRUE(transfers);
  EXPECT_EQ(next_ids(*transfers), (std::vector<std::uint64_t>{5}));

  // Starting from 0 replays bob's creation (3) but not transfer 5, although 5 involves bob. The
  // freeze (6) then arrives live, as an account change.
  auto accounts = client.query.observe_accounts(observe({bob}, 0));
  ASSERT_TRUE(accounts);
  EXPECT_EQ(next_ids(*accounts), (std::vector<std::uint64_t>{3}));  // bob's creation, not the transfer
  sdk::transaction::TransactionData freeze;
  freeze.mutable_set_freeze_state()->set_account_id(bob);
  freeze.mutable_set_freeze_state()->set_frozen(true);
  ASSERT_FALSE(client.submit(freeze)->has_error());  // 6
  EXPECT_EQ(next_ids(*accounts), (std::vector<std::uint64_t>{6}));
}

TEST_F(ObservationsTest, ActionsResourcesAndMetrics) {
  sdk::ObserveActionsRequest actions_request;
  actions_request.set_name("ping");
  auto actions = client.query.observe_actions(client.signer.envelope(actions_request));
  sdk::ObserveResourcesRequest resources_request;
  resources_request.set_collection("roles");
  auto resources = client.query.observe_resources(client.signer.envelope(resources_request));
  // The metrics stream sends a snapshot at once. At that point only the three accounts exist.
  auto metrics = client.query.observe_metrics(observe({}));
  ASSERT_TRUE(actions && resources && metrics);
  auto first = metrics->next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->accounts_created(), 3u);

  sdk::transaction::TransactionData invoke;
  invoke.mutable_invoke_action()->set_name("other");
  invoke.mutable_invoke_action()->set_from_account(alice);
  ASSERT_FALSE(client.submit(invoke)->has_error());  // 4
  // The same data is reused with only the name changed, so transaction 5 differs from 4 only in
  // being named "ping".
  invoke.mutable_invoke_action()->set_name("ping");
  ASSERT_FALSE(client.submit(invoke)->has_error());  // 5
  sdk::Role role;
  role.set_id("r1");
  sdk::transaction::TransactionData documents;
  *documents.mutable_document_operations()->add_operations() = protos::insert(role);
  ASSERT_FALSE(client.submit(documents)->has_error());  // 6
  ASSERT_FALSE(client.transfer(root, alice, 7)->has_error());  // 7

  // The action stream filtered by name gets 5 but not 4 ("other"). The resource stream for "roles"
  // gets only 6.
  EXPECT_EQ(next_ids(*actions), (std::vector<std::uint64_t>{5}));
  EXPECT_EQ(next_ids(*resources), (std::vector<std::uint64_t>{6}));
  std::optional<protos::CallResult<sdk::TransactionMetrics>> counters;
  // Reads four more snapshots, one for each of transactions 4 to 7, and keeps the last. Only
  // transaction 7 is a transfer, so the count is 1 and the volume is 7.
  for (int transaction = 4; transaction <= 7; ++transaction) counters = metrics->next();
  ASSERT_TRUE(counters && *counters);
  EXPECT_EQ((**counters).transfer_count(), 1u);
  EXPECT_EQ((**counters).transfer_volume(), 7u);
}

TEST_F(ObservationsTest, BadSignatureRefusesTheStream) {
  auto envelope = observe({bob});
  // Flipping one bit of the signature still lets the stream open. The refusal arrives as its first
  // item, UNAUTHENTICATED, and the stream then ends.
  envelope.mutable_signature()->mutable_signature()->front() ^= 1;
  auto stream = client.query.observe_transfers(envelope);
  ASSERT_TRUE(stream);
  auto item = stream->next();
  ASSERT_TRUE(item && !*item);
  EXPECT_EQ(item->error().error_code(), grpc::StatusCode::UNAUTHENTICATED);
  EXPECT_FALSE(stream->next());
}

TEST(ObservationLifetime, StreamEndsWhenItsLifetimeIsOver) {
  // With a 100 ms lifetime, next() waits until it elapses and the stream ends with OK.
  TestLedger ledger(TestLedgerOptions{.stream_lifetime = std::chrono::milliseconds(100)});
  LedgerClient client(ledger);
  auto stream = client.query.observe_transfers(client.signer.envelope(sdk::ObserveAccountsRequest()));
  ASSERT_TRUE(stream);
  EXPECT_FALSE(stream->next());  // ends with OK, without items
}

TEST(ObservationLifetime, StoppingTheLedgerEndsOpenStreams) {
  auto ledger = std::make_unique<TestLedger>();
  LedgerClient client(*ledger);
  auto stream = client.query.observe_transfers(client.signer.envelope(sdk::ObserveAccountsRequest()));
  ASSERT_TRUE(stream);
  // Destroying the ledger while the stream is open makes the next read an error rather than a
  // clean end.
  ledger.reset();
  auto item = stream->next();
  ASSERT_TRUE(item);
  EXPECT_FALSE(*item);
}

}  // namespace
}  // namespace qel::test_support
