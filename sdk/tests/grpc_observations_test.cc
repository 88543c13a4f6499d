// Observation streams: items as the ledger pushes them, conversion failures as items of their
// own, a status as the last item, and refusals that fail the operation itself.

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/service_methods.h"
#include "sdk/tests/ledger_fixture.h"
#include "tests/ledger/fault_script.h"

namespace qel {
namespace {

namespace tx = sdk::transaction;

class GrpcObservationsTest : public LedgerFixture {
 protected:
  void SetUp() override {
    root = seed_account("", true);
    alice = seed_account(root, false);
  }

  // Signs and submits `data` through the client; fails the test when refused.
  void submit(tx::TransactionData data) {
    auto signed_transaction = client->signed_transaction(std::move(data), "");
    ASSERT_TRUE(signed_transaction);
    auto response = client->create_transaction(signing::to_request_envelope(std::move(*signed_transaction)));
    ASSERT_TRUE(response) << response.error().to_string();
  }

  void transfer(const std::string& from, const std::string& to, std::uint64_t amount) {
    tx::TransactionData data;
    auto* step = data.mutable_transfer()->add_transfer_steps();
    step->set_from_account_id(from);
    step->set_to_account_id(to);
    step->set_amount(amount);
    submit(std::move(data));
  }

  AccountId id(const std::string& bytes) { return *AccountId::try_from_be_slice(bytes); }

  std::string root, alice;
};

TEST_F(GrpcObservationsTest, EachMessageBecomesOneItem) {
  auto transfers = client->observe_transfers(AccountFilter<>().involves(id(alice)));
  auto raw = client->observe_transactions(AccountFilter<>().involves(id(alice)));
  ASSERT_TRUE(transfers) << transfers.error().to_string();
  ASSERT_TRUE(raw);
  transfer(root, alice, 30);  // 1
  transfer(root, alice, 12);  // 2

  for (std::uint64_t tx_id : {1u, 2u}) {
    SCOPED_TRACE(tx_id);
    auto item = transfers->next();
    ASSERT_TRUE(item && *item) << (item ? item->error().to_string() : "ended");
    ASSERT_EQ((*item)->size(), 1u);
    EXPECT_EQ((**item)[0].tx_id, tx_id);
    auto message = raw->next();
    ASSERT_TRUE(message && *message);
    ASSERT_EQ((*message)->transactions_size(), 1);
    EXPECT_EQ((*message)->transactions(0).response().tx_id(), tx_id);
  }
}

TEST_F(GrpcObservationsTest, ConversionFailureIsAnItemAndTheStreamGoesOn) {
  auto accounts = client->observe_accounts(AccountFilter<>().involves(id(root)));
  ASSERT_TRUE(accounts) << accounts.error().to_string();
  tx::TransactionData limit;
  limit.mutable_set_issuance_limit()->set_account_id(root);
  limit.mutable_set_issuance_limit()->set_issuance_limit(1000);
  submit(limit);  // 1: no account update of its own
  tx::TransactionData freeze;
  freeze.mutable_set_freeze_state()->set_account_id(root);
  freeze.mutable_set_freeze_state()->set_frozen(true);
  submit(freeze);  // 2

  auto failed = accounts->next();
  ASSERT_TRUE(failed && !*failed);
  EXPECT_EQ(failed->error().kind(), QelError::Kind::InvalidTransaction);
  auto next = accounts->next();
  ASSERT_TRUE(next && *next) << (next ? next->error().to_string() : "ended");
  ASSERT_EQ((*next)->size(), 1u);
  EXPECT_EQ((**next)[0].tx_id, 2u);
}

TEST_F(GrpcObservationsTest, RefusalWithoutAnswerHeadersFailsTheOperation) {
  ledger.faults().add(protos::k_query_observe_transfers.path,
                      test_support::refuse_trailers_only(grpc::StatusCode::UNAVAILABLE, "busy"));
  auto refused = client->observe_transfers(AccountFilter<>());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "status: Unavailable, message: \"busy\"");
}

TEST_F(GrpcObservationsTest, StatusAfterTheAnswerHeadersIsTheLastItem) {
  const std::string path = protos::k_query_observe_metrics.path;
  const std::string undecodable = test_support::reply_for(test_support::undecodable_answer()).messages.at(0);
  struct Case {
    const char* name;
    test_support::Fault fault;
    std::optional<std::string> item;  // the one error item; none: the stream just ends
  };
  const Case cases[] = {
      {"status after headers", test_support::fail_with(grpc::StatusCode::ABORTED, "gone"),
       "status: Aborted, message: \"gone\""},
      {"message that does not decode", test_support::undecodable_answer(),
       "status: Internal, message: \"" +
           protos::decode<sdk::TransactionMetrics>(undecodable).error().to_string() + "\""},
      {"closed at once with OK", test_support::ok_without_message(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ledger.faults().add(path, c.fault);
    auto stream = client->observe_metrics(AccountFilter<>());
    ASSERT_TRUE(stream) << stream.error().to_string();
    if (c.item) {
      auto item = stream->next();
      ASSERT_TRUE(item && !*item);
      EXPECT_EQ(item->error().to_string(), *c.item);
    }
    EXPECT_FALSE(stream->next());
    EXPECT_FALSE(stream->next());
  }
}

TEST_F(GrpcObservationsTest, RequestsAreBuiltFromTheFilterAndSigned) {
  ASSERT_TRUE(client->observe_accounts(AccountFilter<>()));
  ASSERT_TRUE(client->observe_metrics(AccountFilter<>().starting_from(0).involves(id(alice))));
  ASSERT_TRUE(client->observe_actions(AccountFilter<>::name("ping").involves(id(root))));
  sdk::ObserveResourcesRequest resources;
  resources.set_collection("roles");
  ASSERT_TRUE(client->observe_resources(resources));

  sdk::ObserveAccountsRequest from_zero;
  from_zero.mutable_starting_from()->set_tx_id(0);
  from_zero.add_involved_accounts(alice);
  sdk::ObserveActionsRequest actions;
  actions.set_name("ping");
  actions.add_involves_accounts(root);
  const std::pair<const protos::Method*, std::string> expected[] = {
      {&protos::k_query_observe_accounts, ""},
      {&protos::k_query_observe_metrics, protos::encode(from_zero)},
      {&protos::k_query_observe_actions, protos::encode(actions)},
      {&protos::k_query_observe_resources, protos::encode(resources)},
  };
  for (const auto& [method, payload] : expected) {
    SCOPED_TRACE(method->path);
    const auto calls = calls_of(*method);
    ASSERT_EQ(calls.size(), 1u);
    const sdk::RequestEnvelope envelope = envelope_of(calls[0]);
    EXPECT_EQ(envelope.payload(), payload);
    EXPECT_TRUE(is_verified(envelope));
  }
}

TEST(GrpcObservationEnd, ItemsThenTheStatusOfALedgerThatStops) {
  auto ledger = std::make_unique<test_support::TestLedger>();
  const GrpcEndpoint endpoint{.uri = "http://" + ledger->address() + "/"};
  auto client = GrpcClient::new_with_interceptor(endpoint, ed25519_signer(), std::nullopt,
                                                 OauthInterceptor::without_token_task());
  auto metrics = client->observe_metrics(AccountFilter<>());
  ASSERT_TRUE(metrics) << metrics.error().to_string();
  auto first = metrics->next();  // the counters as they stand when the stream opens
  ASSERT_TRUE(first && *first);
  sdk::transaction::CreateLedgerAccount root;
  root.set_issuance(true);
  root.mutable_instrument()->set_code("USD");
  ASSERT_TRUE(client->create_account(root, ""));
  auto second = metrics->next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->accounts_created(), 1u);
  ledger.reset();
  auto last = metrics->next();
  ASSERT_TRUE(last && !*last);
  EXPECT_EQ(last->error().kind(), QelError::Kind::Status);
  EXPECT_FALSE(metrics->next());
}

// A stream the client drops, or that ends under a read still waiting, ends its call before it is
// gone: before its first message (gRPC cancels the read started with the call), mid-stream with
// a message on its way, and with a read pending on another thread when the ledger stops. gRPC
// ends a dropped call on a thread of its own, so a reader that did not wait for gRPC's last
// callback is caught here under AddressSanitizer. ThreadSanitizer runs this too, but does not
// judge gRPC's callbacks (cmake/tsan.supp).
TEST(GrpcObservationEnd, StreamsDroppedOrCutUnderAPendingReadEndCleanly) {
  enum class End { DroppedBeforeTheFirstMessage, DroppedMidStream, LedgerStopsUnderARead };
  const std::pair<const char*, End> cases[] = {
      {"dropped before its first message", End::DroppedBeforeTheFirstMessage},
      {"dropped mid-stream", End::DroppedMidStream},
      {"the ledger stops under a pending read", End::LedgerStopsUnderARead},
  };
  for (const auto& [name, end] : cases) {
    SCOPED_TRACE(name);
    auto ledger = std::make_unique<test_support::TestLedger>();
    const GrpcEndpoint endpoint{.uri = "http://" + ledger->address() + "/"};
    auto client = GrpcClient::new_with_interceptor(endpoint, ed25519_signer(), std::nullopt,
                                                   OauthInterceptor::without_token_task());
    sdk::transaction::CreateLedgerAccount root;
    root.set_issuance(true);
    root.mutable_instrument()->set_code("USD");
    if (end == End::DroppedBeforeTheFirstMessage) {
      // No transfer is ever made: the read started with the call is pending when it is dropped.
      auto transfers = client->observe_transfers(AccountFilter<>());
      ASSERT_TRUE(transfers) << transfers.error().to_string();
      { auto dropped = std::move(*transfers); }
      ASSERT_TRUE(client->create_account(root, ""));
      continue;
    }
    auto metrics = client->observe_metrics(AccountFilter<>());
    ASSERT_TRUE(metrics) << metrics.error().to_string();
    auto first = metrics->next();  // the counters as they stand when the stream opens
    ASSERT_TRUE(first && *first);
    if (end == End::DroppedMidStream) {
      ASSERT_TRUE(client->create_account(root, ""));  // a second message, not asked for
      { auto dropped = std::move(*metrics); }
      ASSERT_TRUE(client->create_account(root, ""));
      continue;
    }
    std::promise<void> reading;
    std::optional<Result<sdk::TransactionMetrics>> last;
    bool has_ended = false;
    std::thread reader([&, stream = std::move(*metrics)]() mutable {
      reading.set_value();
      last = stream.next();  // waits: nothing changes on the ledger
      has_ended = !stream.next();
    });
    reading.get_future().wait();
    ledger.reset();
    reader.join();
    ASSERT_TRUE(last && !*last);
    EXPECT_EQ(last->error().kind(), QelError::Kind::Status);
    EXPECT_TRUE(has_ended);
  }
}

}  // namespace
}  // namespace qel
