/*
 * Tests transfers through the transaction and query services. It covers signed transfers moving
 * balances, refusals recorded as rejected transfers with their error codes, pending transfers that
 * need commits from distinct signers, replayed or badly signed envelopes that leave no record, and
 * bulk submissions that answer each transaction. The fixture creates an issuing root (1) and two
 * children (2, 3) and issues 100 to the first (4), so a test's first transaction gets id 5.
 * Helpers look up one transfer, list an account's transfer ids in a given state, and build a
 * commit that accepts or rejects a pending transfer.
 */
#include <limits>

#include <gtest/gtest.h>

#include "tests/ledger/account_ids.h"
#include "tests/ledger/tests/ledger_client.h"

namespace qel::test_support {
namespace {

using sdk::transaction::FinalizedTransfer;
using sdk::transaction::TransactionError;

// Passed as max_tx_id so listings are not cut off by transaction id.
constexpr std::uint64_t k_max_tx = std::numeric_limits<std::uint64_t>::max();

// A root that issues USD and two leaves below it; the first leaf holds 100.
class TransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = client.create_account("", true);
    alice = client.create_account(root, false);
    bob = client.create_account(root, false);
    ASSERT_FALSE(bob.empty());
    auto issued = client.transfer(root, alice, 100);
    ASSERT_TRUE(issued);
    ASSERT_FALSE(issued->has_error()) << issued->error().message();
  }

  protos::CallResult<FinalizedTransfer> get_transfer(std::uint64_t tx_id) {
    sdk::transaction::GetTransferRequest request;
    request.set_tx_id(tx_id);
    return client.query.get_transfer(client.signer.envelope(request));
  }

  // TRANSFER_STATE_UNSPECIFIED lists transfers in every state; another state lists only that one.
  // Ids come newest first, and the limit of 20 exceeds what any test creates.
  std::vector<std::uint64_t> listed_transfers(const std::string& account, FinalizedTransfer::TransferState state) {
    sdk::transaction::ListTransferRequest request;
    request.set_account_id(account);
    request.set_limit(20);
    request.set_max_tx_id(k_max_tx);
    request.set_state(state);
    auto answer = client.query.list_transfers(client.signer.envelope(request));
    EXPECT_TRUE(answer) << answer.error().error_message();
    std::vector<std::uint64_t> ids;
    if (answer) {
      for (const auto& transfer : answer->transfers()) ids.push_back(transfer.tx_id());
    }
    return ids;
  }

  // Accepting leaves new_state unset; only a rejection sets it.
  sdk::transaction::TransactionData commit(std::uint64_t pending, bool accept) {
    sdk::transaction::TransactionData data;
    data.mutable_commit_transfer()->set_pending_tx_id(pending);
    if (!accept) data.mutable_commit_transfer()->set_new_state(sdk::transaction::CommitTransfer::REJECTED);
    return data;
  }

  TestLedger ledger;
  LedgerClient client{ledger};
  std::string root, alice, bob;
};

TEST_F(TransfersTest, SignedTransferMovesBalancesAndIsFoundByTheQueries) {
  auto response = client.submit(transfer_data(alice, bob, 30), client.signer, "ctx-1");
  ASSERT_TRUE(response);
  ASSERT_FALSE(response->has_error());
  const std::uint64_t tx_id = response->tx_id();
  EXPECT_EQ(tx_id, 5u);  // three accounts and the issue came first
  EXPECT_EQ(response->transfer_committed().transfer_steps(0).amount(), 30u);
  EXPECT_EQ(client.balance(alice), 70u);
  EXPECT_EQ(client.balance(bob), 30u);
  // A transfer between two leaves leaves the issued total unchanged; only root's 100 to alice
  // counts.
  EXPECT_EQ(ledger.indexed_account(root)->issuance().issued_balance(), 100u);

  auto transfer = get_transfer(tx_id);
  ASSERT_TRUE(transfer);
  EXPECT_EQ(transfer->state(), FinalizedTransfer::ACCEPTED);
  EXPECT_EQ(transfer->context_id(), "ctx-1");
  // The stored transfer keeps the context id and timestamp given in the submission's response.
  EXPECT_EQ(transfer->timestamp(), response->timestamp());
  EXPECT_FALSE(transfer->has_error());
  ASSERT_EQ(transfer->transfer_steps_size(), 1);
  EXPECT_EQ(transfer->transfer_steps(0).from_account_id(), alice);

  // Alice appears in the issue (4) and the transfer (5), newest first.
  EXPECT_EQ(listed_transfers(alice, FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED), (std::vector<std::uint64_t>{5, 4}));
  EXPECT_EQ(listed_transfers(bob, FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED), (std::vector<std::uint64_t>{5}));
  // An accepted transfer is not listed under PENDING.
  EXPECT_EQ(listed_transfers(bob, FinalizedTransfer::PENDING), (std::vector<std::uint64_t>{}));

  sdk::ListTransactionsRequest by_context;
  by_context.set_context_id("ctx-1");
  by_context.set_max_tx_id(k_max_tx);
  auto transactions = client.query.list_transactions(client.signer.envelope(by_context));
  ASSERT_TRUE(transactions);
  ASSERT_EQ(transactions->transactions_size(), 1);
  EXPECT_EQ(transactions->transactions(0).response().tx_id(), tx_id);
  // The listed transaction carries the original request as well as the response.
  EXPECT_TRUE(transactions->transactions(0).request().data().has_transfer());

  sdk::ObserveAccountsRequest everything;
  auto metrics = client.query.observe_metrics(client.signer.envelope(everything));
  ASSERT_TRUE(metrics);
  auto snapshot = metrics->next();
  ASSERT_TRUE(snapshot && *snapshot);
  // Two transfers: the issue of 100 plus 30 gives a volume of 130. Accounts created counts the
  // three accounts only.
  EXPECT_EQ((*snapshot)->transfer_count(), 2u);
  EXPECT_EQ((*snapshot)->transfer_volume(), 130u);
  EXPECT_EQ((*snapshot)->transfer_errors(), 0u);
  EXPECT_EQ((*snapshot)->accounts_created(), 3u);

  auto missing = get_transfer(99);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error_code(), grpc::StatusCode::NOT_FOUND);
}

TEST_F(TransfersTest, RefusedTransfersMoveNothingAndAreRecordedAsRejected) {
  // A second root issuing EUR starts a separate tree.
  const std::string other_root = client.create_account("", true, "EUR");
  const std::string frozen = client.create_account(root, false);
  sdk::transaction::TransactionData freeze;
  freeze.mutable_set_freeze_state()->set_account_id(frozen);
  freeze.mutable_set_freeze_state()->set_frozen(true);
  ASSERT_FALSE(client.submit(freeze)->has_error());
  const std::string limited = client.create_account(root, false);
  sdk::transaction::TransactionData limit;
  limit.mutable_set_balance_limit()->set_account_id(limited);
  limit.mutable_set_balance_limit()->set_balance_limit(10);
  ASSERT_FALSE(client.submit(limit)->has_error());
  limit.mutable_set_issuance_limit()->set_account_id(other_root);
  limit.mutable_set_issuance_limit()->set_issuance_limit(5);
  ASSERT_FALSE(client.submit(limit)->has_error());
  const std::string euro_leaf = client.create_account(other_root, false);

  struct Case {
    const char* name;
    std::string from, to;
    std::uint64_t amount;
    int code;
  };
  // 101 exceeds alice's 100, 11 exceeds the limit of 10, and 6 exceeds the issuance limit of 5.
  // leaf_child_id gives a well-formed id that no created account has, and the EUR root may not
  // issue to bob in root's tree.
  const Case cases[] = {
      {"more than the balance", alice, bob, 101, TransactionError::INSUFFICIENT_BALANCE},
      {"frozen destination", alice, frozen, 1, TransactionError::ACCOUNT_FROZEN},
      {"above the balance limit", alice, limited, 11, TransactionError::HOLDING_LIMIT_EXCEEDED},
      {"above the issuance limit", other_root, euro_leaf, 6, TransactionError::ISSUANCE_LIMIT_EXCEEDED},
      {"unknown account", alice, ledger::leaf_child_id(root, 77), 1, TransactionError::NOT_FOUND},
      {"malformed account", alice, "xyz", 1, TransactionError::INVALID_ACCOUNT_ID},
      {"zero amount", alice, bob, 0, TransactionError::INVALID_TRANSFER},
      {"to itself", alice, alice, 1, TransactionError::INVALID_TRANSFER},
      {"issuing outside its tree", other_root, bob, 1, TransactionError::INVALID_TRANSFER},
  };
  std::uint64_t errors = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refusal still gets a transaction id and a rejected transfer record with the same code,
    // and the error metric rises by one each time.
    auto response = client.transfer(c.from, c.to, c.amount);
    ASSERT_TRUE(response);
    EXPECT_EQ(error_code(*response), c.code);
    auto recorded = get_transfer(response->tx_id());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->state(), FinalizedTransfer::REJECTED);
    EXPECT_EQ(recorded->error().code(), c.code);
    EXPECT_EQ(ledger.metrics().transfer_errors(), ++errors);
  }
  EXPECT_EQ(client.balance(alice), 100u);
  EXPECT_EQ(client.balance(bob), 0u);
  // The transfer count stays at 1, the setup issue: refusals count only as errors.
  EXPECT_EQ(ledger.metrics().transfer_count(), 1u);

  // Steps apply together or not at all.
  sdk::transaction::TransactionData two_steps = transfer_data(alice, bob, 60);
  *two_steps.mutable_transfer()->add_transfer_steps() = transfer_data(alice, bob, 60).transfer().transfer_steps(0);
  // Each step of 60 alone would fit alice's 100, but together they need 120. The whole transaction
  // is refused and alice keeps 100.
  EXPECT_EQ(error_code(*client.submit(two_steps)), TransactionError::INSUFFICIENT_BALANCE);
  EXPECT_EQ(client.balance(alice), 100u);
}

TEST_F(TransfersTest, PendingTransferNeedsDistinctCommits) {
  sdk::transaction::TransactionData thresholds;
  thresholds.mutable_set_min_commits()->set_account_id(alice);
  // Alice, the sender, now needs two commits before a transfer from her completes.
  thresholds.mutable_set_min_commits()->set_min_commits(2);
  ASSERT_FALSE(client.submit(thresholds)->has_error());

  sdk::transaction::TransactionData initiate;
  *initiate.mutable_initiate_transfer() = transfer_data(alice, bob, 40).transfer();
  auto initiated = client.submit(initiate);
  ASSERT_TRUE(initiated);
  ASSERT_FALSE(initiated->has_error());
  const std::uint64_t pending = initiated->tx_id();
  // Initiating leaves the transfer pending and listed as pending for bob, with no money moved.
  EXPECT_EQ(get_transfer(pending)->state(), FinalizedTransfer::PENDING);
  EXPECT_EQ(listed_transfers(bob, FinalizedTransfer::PENDING), (std::vector<std::uint64_t>{pending}));

  const TestSigner second(2);
  // The first commit is accepted and its response names the transfer's steps, but bob still has 0:
  // one of the two commits needed.
  auto first_commit = client.submit(commit(pending, true));
  ASSERT_FALSE(first_commit->has_error());
  EXPECT_EQ(first_commit->transfer_committed().transfer_steps(0).amount(), 40u);
  EXPECT_EQ(client.balance(bob), 0u);
  // A second commit from the same signer is refused.
  EXPECT_EQ(error_code(*client.submit(commit(pending, true))), TransactionError::COMMIT_ALREADY_RECORDED);
  // A commit from a distinct signer reaches the two needed, so the transfer is accepted and 40
  // moves.
  ASSERT_FALSE(client.submit(commit(pending, true), second)->has_error());
  EXPECT_EQ(get_transfer(pending)->state(), FinalizedTransfer::ACCEPTED);
  EXPECT_EQ(client.balance(alice), 60u);
  EXPECT_EQ(client.balance(bob), 40u);

  // Once the transfer is accepted, further commits are refused as INVALID_TRANSFER.
  auto late = client.submit(commit(pending, true), TestSigner(3));
  EXPECT_EQ(error_code(*late), TransactionError::INVALID_TRANSFER);
  EXPECT_EQ(late->transfer_committed().transfer_steps_size(), 1);  // still names the transfer
  // No transaction 999 exists.
  EXPECT_EQ(error_code(*client.submit(commit(999, true))), TransactionError::NOT_FOUND);
}

TEST_F(TransfersTest, RejectingCommitEndsPendingTransfer) {
  sdk::transaction::TransactionData initiate;
  *initiate.mutable_initiate_transfer() = transfer_data(alice, bob, 10).transfer();
  const std::uint64_t pending = client.submit(initiate)->tx_id();
  // A single rejecting commit ends the pending transfer, and a later accepting commit is refused.
  ASSERT_FALSE(client.submit(commit(pending, false))->has_error());
  EXPECT_EQ(get_transfer(pending)->state(), FinalizedTransfer::REJECTED);
  EXPECT_EQ(client.balance(bob), 0u);
  EXPECT_EQ(error_code(*client.submit(commit(pending, true))), TransactionError::INVALID_TRANSFER);
}

TEST_F(TransfersTest, ReplayedAndUnsignedTransactionsLeaveNoTrace) {
  // The same signed envelope is sent twice; the second submission is the replay.
  const auto envelope = client.transaction(transfer_data(alice, bob, 1), client.signer);
  ASSERT_FALSE(client.tx.create_transaction(envelope)->has_error());
  // Taken after the one accepted transfer; none of the refusals below may add to it.
  const auto height = ledger.transactions().size();

  auto replayed = client.tx.create_transaction(envelope);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(error_code(*replayed), TransactionError::REPLAY_PROTECTION);
  // A replay gets no transaction id, unlike the refused transfers above, which were recorded.
  EXPECT_EQ(replayed->tx_id(), 0u);

  auto tampered = client.transaction(transfer_data(alice, bob, 1), client.signer);
  // Changing the last payload byte makes the signature fail to verify.
  tampered.mutable_payload()->back() ^= 1;
  auto refused = client.tx.create_transaction(tampered);
  ASSERT_TRUE(refused);
  EXPECT_EQ(error_code(*refused), TransactionError::INVALID_SIGNATURE);
  EXPECT_EQ(refused->error().message(), "signature verification failed");

  auto unsigned_envelope = client.transaction(transfer_data(alice, bob, 1), client.signer);
  unsigned_envelope.clear_signature();
  EXPECT_EQ(error_code(*client.tx.create_transaction(unsigned_envelope)), TransactionError::INVALID_SIGNATURE);

  // Empty transaction data names no kind of transaction.
  auto no_kind = client.transaction(sdk::transaction::TransactionData(), client.signer);
  EXPECT_EQ(error_code(*client.tx.create_transaction(no_kind)), TransactionError::INVALID_REQUEST_TYPE);

  EXPECT_EQ(ledger.transactions().size(), height);
  // Only the first transfer of 1 reached bob.
  EXPECT_EQ(client.balance(bob), 1u);
}

TEST_F(TransfersTest, BulkAnswersEachTransaction) {
  sdk::BulkTransactions bulk;
  *bulk.add_transactions() = client.transaction(transfer_data(alice, bob, 10), client.signer);
  *bulk.add_transactions() = client.transaction(transfer_data(alice, bob, 1000), client.signer);
  *bulk.add_transactions() = client.transaction(transfer_data(alice, bob, 20), client.signer);
  // There is one response per transaction, in order. The middle 1000 is refused but does not stop
  // the third, so bob gets 10 + 20 = 30.
  auto answer = client.tx.bulk_create_transactions(bulk);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->responses_size(), 3);
  EXPECT_FALSE(answer->responses(0).has_error());
  EXPECT_EQ(error_code(answer->responses(1)), TransactionError::INSUFFICIENT_BALANCE);
  EXPECT_FALSE(answer->responses(2).has_error());
  EXPECT_EQ(client.balance(bob), 30u);
}

}  // namespace
}  // namespace qel::test_support
