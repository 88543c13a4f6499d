/*
 * Tests of the test ledger's fault injection, driven through a LedgerClient over the ledger's own
 * channel. Faults are registered per method path, optionally with a count, and each matching call
 * uses one up; an empty path matches any method, and clear() drops faults no call has met yet. The
 * tests check that replacing faults reach the client as statuses, that a refused transaction is
 * never executed while a delayed one is, that stream faults show up as an empty stream or a failed
 * first item, and that a document-operation limit refuses with RESOURCE_EXHAUSTED.
 */
#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "protos/src/service_methods.h"
#include "sdk/rbac.pb.h"
#include "tests/ledger/tests/ledger_client.h"

namespace qel::test_support {
namespace {

using std::chrono::milliseconds;

// The chain-info query's method path, the key that the table-driven faults are registered under.
const std::string k_chain_info = protos::k_query_get_chain_info.path;

TEST(Faults, ReplacingFaultsReachTheClientAsStatuses) {
  struct Case {
    const char* name;
    Fault fault;
    grpc::StatusCode code;
    std::string message;
  };
  // The undecodable case's expected message is whatever the codec itself reports for that one-byte
  // input, so the test follows the codec's wording rather than fixing it here.
  const Case cases[] = {
      {"status", fail_with(grpc::StatusCode::UNAVAILABLE, "ledger down"), grpc::StatusCode::UNAVAILABLE,
       "ledger down"},
      {"ok without a message", ok_without_message(), grpc::StatusCode::INTERNAL, "Missing response message."},
      {"undecodable bytes", undecodable_answer(), grpc::StatusCode::INTERNAL,
       protos::decode<sdk::ChainInfo>(std::string("\xff", 1)).error().to_string()},
      {"trailers only", refuse_trailers_only(grpc::StatusCode::PERMISSION_DENIED, "refused"),
       grpc::StatusCode::PERMISSION_DENIED, "refused"},
  };
  TestLedger ledger;
  LedgerClient client(ledger);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Added without a count, the fault replaces only the next call on this path, so each case
    // starts from a clean ledger.
    ledger.faults().add(k_chain_info, c.fault);
    auto answer = client.query.get_chain_info(google::protobuf::Empty());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().error_code(), c.code);
    EXPECT_EQ(answer.error().error_message(), c.message);
    EXPECT_TRUE(client.query.get_chain_info(google::protobuf::Empty()));  // used up
  }
}

TEST(Faults, FaultsApplyToTheirMethodForTheirCount) {
  TestLedger ledger;
  LedgerClient client(ledger);
  ledger.faults().add(protos::k_query_get_offline_key.path, fail_with(grpc::StatusCode::ABORTED, "x"), 2);
  // A fault on one path leaves other methods alone, so chain info still answers.
  EXPECT_TRUE(client.query.get_chain_info(google::protobuf::Empty()));
  EXPECT_FALSE(client.query.get_offline_key(google::protobuf::Empty()));
  EXPECT_FALSE(client.query.get_offline_key(google::protobuf::Empty()));
  EXPECT_TRUE(client.query.get_offline_key(google::protobuf::Empty()));

  // An empty path matches any method, so this fault catches the offline-key call that follows.
  ledger.faults().add("", fail_with(grpc::StatusCode::ABORTED, "any"));
  EXPECT_EQ(client.query.get_offline_key(google::protobuf::Empty()).error().error_message(), "any");
  ledger.faults().add("", fail_with(grpc::StatusCode::ABORTED, "dropped"));
  // clear drops the pending "dropped" fault before any call meets it.
  ledger.faults().clear();
  EXPECT_TRUE(client.query.get_offline_key(google::protobuf::Empty()));
  // Every call is recorded, faulted or not: one chain-info call and five offline-key calls make 6.
  EXPECT_EQ(ledger.calls().size(), 6u);
}

TEST(Faults, RefusedTransactionIsNotExecutedAndDelayedOneIs) {
  TestLedger ledger;
  LedgerClient client(ledger);
  ledger.faults().add(protos::k_tx_create_transaction.path, fail_with(grpc::StatusCode::UNAVAILABLE, "down"));
  // A create refused at the transport is never executed, so the ledger records no transaction.
  EXPECT_FALSE(client.submit(create_account_data("", true)));
  EXPECT_TRUE(ledger.transactions().empty());

  // A delay lets the call through after waiting, so the call takes at least 200 ms and is still
  // executed.
  ledger.faults().add(protos::k_tx_create_transaction.path, delay_by(milliseconds(200)));
  const auto start = std::chrono::steady_clock::now();
  auto response = client.submit(create_account_data("", true));
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->has_error());
  EXPECT_EQ(ledger.transactions().size(), 1u);
}

TEST(Faults, StreamFaults) {
  TestLedger ledger;
  LedgerClient client(ledger);
  const auto request = client.signer.envelope(sdk::ObserveAccountsRequest());
  const std::string path = protos::k_query_observe_transfers.path;

  ledger.faults().add(path, ok_without_message());
  auto empty = client.query.observe_transfers(request);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->next());  // ends at once, without items

  ledger.faults().add(path, refuse_trailers_only(grpc::StatusCode::UNAVAILABLE, "busy"));
  auto refused = client.query.observe_transfers(request);
  ASSERT_TRUE(refused);
  auto item = refused->next();
  // The stream opened, so the call succeeded, but its first read carries the fault's status
  // instead of an item.
  ASSERT_TRUE(item && !*item);
  EXPECT_EQ(item->error().error_code(), grpc::StatusCode::UNAVAILABLE);
  EXPECT_EQ(item->error().error_message(), "busy");

  ledger.faults().add(path, undecodable_answer());
  auto garbled = client.query.observe_transfers(request);
  ASSERT_TRUE(garbled);
  item = garbled->next();
  ASSERT_TRUE(item && !*item);
  EXPECT_EQ(item->error().error_code(), grpc::StatusCode::INTERNAL);
}

TEST(Faults, TooManyDocumentOperationsAreResourceExhausted) {
  TestLedger ledger;
  LedgerClient client(ledger);
  // From here on, a transaction holding more than two document operations is refused.
  ledger.faults().set_document_operation_limit(2);
  auto documents = [](int count) {
    sdk::transaction::TransactionData data;
    for (int i = 0; i < count; ++i) {
      sdk::Role role;
      role.set_id("role-" + std::to_string(i));
      *data.mutable_document_operations()->add_operations() = protos::insert(role);
    }
    return data;
  };
  // Three inserts exceed the limit of two, so the whole transaction is refused and nothing is
  // recorded.
  auto refused = client.submit(documents(3));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
  EXPECT_EQ(refused.error().error_message(), "too many document operations in one transaction");
  EXPECT_TRUE(ledger.transactions().empty());

  auto accepted = client.submit(documents(2));
  ASSERT_TRUE(accepted);
  EXPECT_FALSE(accepted->has_error());

  sdk::BulkTransactions bulk;
  *bulk.add_transactions() = client.transaction(documents(1), client.signer);
  *bulk.add_transactions() = client.transaction(documents(3), client.signer);
  // One over-limit transaction makes the whole bulk call fail, even though the first one is within
  // the limit.
  EXPECT_EQ(client.tx.bulk_create_transactions(bulk).error().error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);

  ledger.faults().set_document_operation_limit(std::nullopt);
  // With the limit lifted, three inserts pass the count check, but role-0 and role-1 were inserted
  // by the accepted transaction, so the ledger refuses with ALREADY_EXISTS.
  EXPECT_EQ(error_code(*client.submit(documents(3))), sdk::transaction::TransactionError::ALREADY_EXISTS);
}

}  // namespace
}  // namespace qel::test_support
