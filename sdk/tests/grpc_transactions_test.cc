// Transaction submission: the ledger's verdict inside an answer becomes an error, statuses pass
// through unchanged, and bulk answers are returned as they come.

#include <gtest/gtest.h>

#include "protos/src/insert.h"
#include "protos/src/service_methods.h"
#include "sdk/rbac.pb.h"
#include "sdk/tests/ledger_fixture.h"
#include "tests/ledger/fault_script.h"

namespace qel {
namespace {

namespace tx = sdk::transaction;

// root is an issuing account; alice and bob are opened under it with nothing to spend, which the
// insufficient-balance cases depend on.
class GrpcTransactionsTest : public LedgerFixture {
 protected:
  void SetUp() override {
    root = seed_account("", true);
    alice = seed_account(root, false);
    bob = seed_account(root, false);
  }

  // `data` signed by the fixture's client into its envelope.
  sdk::RequestEnvelope envelope(tx::TransactionData data) {
    // Signing uses the fixture client's signer, so any client, even one built without a signer,
    // can submit the resulting envelope.
    auto signed_transaction = client->signed_transaction(std::move(data), "");
    EXPECT_TRUE(signed_transaction) << signed_transaction.error().to_string();
    return signing::to_request_envelope(std::move(*signed_transaction));
  }

  tx::TransactionData transfer(const std::string& from, const std::string& to, std::uint64_t amount) {
    tx::TransactionData data;
    auto* step = data.mutable_transfer()->add_transfer_steps();
    step->set_from_account_id(from);
    step->set_to_account_id(to);
    step->set_amount(amount);
    return data;
  }

  std::string root, alice, bob;
};

TEST_F(GrpcTransactionsTest, AcceptedTransactionIsTheLedgersAnswerEvenWithoutASigner) {
  // Signed elsewhere: the submitting client needs no signer of its own.
  auto anonymous = connect(std::nullopt);
  // tx_id 1 is expected for this first submission, so the accounts seeded in SetUp did not take
  // transaction ids.
  auto response = anonymous->create_transaction(envelope(transfer(root, alice, 50)));
  ASSERT_TRUE(response) << response.error().to_string();
  EXPECT_EQ(response->tx_id(), 1u);
  EXPECT_FALSE(response->has_error());
}

TEST_F(GrpcTransactionsTest, RefusalBecomesTheTransactionVariant) {
  // alice holds nothing, so the ledger answers with INSUFFICIENT_BALANCE inside its reply. The
  // client turns that into the TransactionError variant rather than a status.
  auto refused = client->create_transaction(envelope(transfer(alice, bob, 5)));
  ASSERT_FALSE(refused);
  const auto* error = refused.error().get_if<tx::TransactionError>();
  ASSERT_NE(error, nullptr) << refused.error().debug_string();
  EXPECT_EQ(error->code(), tx::TransactionError::INSUFFICIENT_BALANCE);
  // The ledger sent no message: the code's own text.
  EXPECT_EQ(refused.error().get_message(), "insufficient balance");

  // A transfer from an account to itself is refused with its own message.
  auto same = client->create_transaction(envelope(transfer(alice, alice, 5)));
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().get_message(), "source and destination are the same account");
}

TEST_F(GrpcTransactionsTest, StatusesPassThroughWithTheirCode) {
  // With a limit of one document operation per transaction, two inserts make the ledger refuse the
  // call with a gRPC status rather than a transaction error.
  ledger.faults().set_document_operation_limit(1);
  sdk::Role role;
  role.set_id("r1");
  tx::TransactionData documents;
  *documents.mutable_document_operations()->add_operations() = protos::insert(role);
  // The id changes so that the two inserts are distinct documents.
  role.set_id("r2");
  *documents.mutable_document_operations()->add_operations() = protos::insert(role);
  auto split = client->create_transaction(envelope(documents));
  ASSERT_FALSE(split);
  const GrpcStatus* status = split.error().get_if<GrpcStatus>();
  ASSERT_NE(status, nullptr);
  // 8 is gRPC's RESOURCE_EXHAUSTED code, passed through without remapping.
  EXPECT_EQ(static_cast<int>(status->code), 8);
  EXPECT_EQ(status->message, "too many document operations in one transaction");

  // The next create_transaction call closes with OK but no message, which the client reports as an
  // Internal status of its own.
  ledger.faults().add(protos::k_tx_create_transaction.path, test_support::ok_without_message());
  auto empty = client->create_transaction(envelope(transfer(root, alice, 1)));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().to_string(), "status: Internal, message: \"Missing response message.\"");
}

TEST_F(GrpcTransactionsTest, BulkAnswersComeBackUnjudged) {
  // Order matters here: bob has no funds until the third envelope, so the second envelope (bob to
  // alice) is refused while the first and third go through.
  std::vector<sdk::RequestEnvelope> envelopes = {envelope(transfer(root, alice, 10)),
                                                 envelope(transfer(bob, alice, 10)),
                                                 envelope(transfer(root, bob, 10))};
  // The bulk call succeeds as a whole; per-transaction refusals stay inside each response instead
  // of failing the call.
  auto answer = client->bulk_create_transactions(std::move(envelopes));
  ASSERT_TRUE(answer) << answer.error().to_string();
  ASSERT_EQ(answer->responses_size(), 3);
  EXPECT_FALSE(answer->responses(0).has_error());
  EXPECT_EQ(answer->responses(1).error().code(), tx::TransactionError::INSUFFICIENT_BALANCE);
  EXPECT_FALSE(answer->responses(2).has_error());

  // An empty bulk still makes a call, the second one recorded, and its request has no bytes.
  auto none = client->bulk_create_transactions({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->responses_size(), 0);
  const auto calls = calls_of(protos::k_tx_bulk_create_transactions);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].request, "");
}

}  // namespace
}  // namespace qel
