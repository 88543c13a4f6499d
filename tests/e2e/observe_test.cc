// `qel observe`: a qel process follows a live stream of the test ledger while transactions are
// made beside it; the ledger then ends (or breaks) the stream and the run's output is checked.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "protos/src/service_methods.h"
#include "codecs/src/hex.h"
#include "sdk/tests/golden.h"
#include "tests/e2e/ledger_fixture.h"

namespace qel::test_support {
namespace {

namespace tx = sdk::transaction;

// Waits until `ready` holds, for at most a minute (a bound that only a failing test reaches);
// false when it never did.
bool wait_for(const std::function<bool()>& ready) {
  for (int i = 0; i < 6000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

// A root (tx 1) and two holders (tx 2 and 3), the first one funded (tx 4).
class ObserveE2e : public ::testing::Test, public LedgerSandbox {
 protected:
  void SetUp() override {
    root = client.create_account("", true);
    alice = client.create_account(root, false);
    bob = client.create_account(root, false);
    ASSERT_FALSE(bob.empty());
    ASSERT_FALSE(client.transfer(root, alice, 100)->has_error());
  }

  // Starts `qel` with `args`, waits until its observation is open, runs `meanwhile`, ends the
  // observation with `end` and returns what the run printed. Every wait is bounded.
  ChildResult observe(const std::vector<std::string>& args, const std::function<void()>& meanwhile,
                      const grpc::Status& end = grpc::Status::OK) {
    // The observation of an earlier run may still be closing.
    EXPECT_TRUE(wait_for([&] { return ledger.open_observations() == 0; }));
    auto run = std::async(std::launch::async, [&] { return sandbox.run(args); });
    EXPECT_TRUE(wait_for([&] { return ledger.open_observations() == 1; }))
        << "the observation never opened";
    meanwhile();
    ledger.end_observations(end);
    return run.get();
  }

  // A transfer made by a second qel process while the observer runs.
  void qel_transfer(const std::string& from, const std::string& to, int amount) {
    const ChildResult made = sandbox.run(grpc({"create", "transfer", "-f", encode_hex(from), "-t",
                                               encode_hex(to), "-a", std::to_string(amount)}));
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // Actions and freezes have no qel command yet; the ledger client makes them.
  void invoke(const std::string& name) {
    tx::TransactionData action;
    action.mutable_invoke_action()->set_name(name);
    action.mutable_invoke_action()->set_from_account(alice);
    action.mutable_invoke_action()->mutable_target()->set_account_id(bob);
    ASSERT_FALSE(client.submit(action)->has_error());
  }

  void freeze(const std::string& account, bool frozen = true) {
    tx::TransactionData data;
    data.mutable_set_freeze_state()->set_account_id(account);
    data.mutable_set_freeze_state()->set_frozen(frozen);
    ASSERT_FALSE(client.submit(data)->has_error());
  }

  // Each stream in turn, with transactions made while it runs; the golden files hold what
  // either transport prints.
  void expect_each_stream_prints_what_arrives() {
    struct Case {
      std::string golden;
      std::vector<std::string> args;
      std::function<void()> meanwhile;
    };
    const Case cases[] = {
        // Two transfers, each its own message and its own JSON array.
        {"transfers.json", {"observe", "transfers", "-f", "json"},
         [&] {
           qel_transfer(alice, bob, 5);
           qel_transfer(root, bob, 7);
         }},
        // Only bob's changes.
        {"accounts_bob.ron", {"observe", "a", "-i", encode_hex(bob)},
         [&] {
           freeze(bob);
           ASSERT_FALSE(client.create_account(root, false).empty());
           freeze(bob, false);
         }},
        // Only the actions of that name.
        {"actions_ping.yaml", {"observe", "actions", "--name", "ping", "-f", "yaml"},
         [&] {
           invoke("ping");
           invoke("pong");
           invoke("ping");
         }},
        // The counters at once, then after each transaction; each with its own header row.
        {"metrics.csv", {"observe", "metrics", "-f", "CSV"},
         [&] { qel_transfer(alice, bob, 1); }},
        {"metrics.ron", {"observe", "m"}, [] {}},
        // From transaction 2 on: the earlier transfers again, then a new one.
        {"transfers_from_2.ron",
         {"observe", "t", "--from", "2", "-i", encode_hex(bob), "-i", encode_hex(alice)},
         [&] { qel_transfer(alice, bob, 2); }},
        // A stream that ends before its first item prints nothing.
        {"nothing.json", {"observe", "transfers", "-f", "json"}, [] {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.golden);
      const ChildResult result = observe(over(transport, c.args), c.meanwhile);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      QEL_EXPECT_GOLDEN("observe/" + c.golden, result.out);
    }
  }

  // Two messages, then the ledger fails the stream; what the run printed.
  ChildResult two_messages_then_failure() {
    return observe(
        over(transport, {"observe", "transfers", "-f", "json", "-i", encode_hex(bob)}),
        [&] {
          qel_transfer(alice, bob, 5);
          qel_transfer(alice, bob, 6);
        },
        grpc::Status(grpc::StatusCode::UNAVAILABLE, "ledger going away"));
  }

  Transport transport = Transport::grpc;
  std::string root, alice, bob;
};

// The same over HTTP, the streams on WebSocket connections.
class ObserveHttpE2e : public ObserveE2e {
 protected:
  void SetUp() override {
    transport = Transport::http;
    ObserveE2e::SetUp();
  }
};

TEST(ObservePagesE2e, HelpPages) {
  QelSandbox sandbox;
  const HelpCase cases[] = {
      {{"observe", "--help"}, "help/observe.txt"},
      {{"o", "a", "-h"}, "help/observe_accounts.txt"},
      {{"observe", "actions", "--help"}, "help/observe_actions.txt"},
      // The help command shows the long page.
      {{"observe", "help", "metrics"}, "help/observe_metrics.txt"},
  };
  expect_help_pages(sandbox, cases);
}

TEST_F(ObserveE2e, EachStreamPrintsWhatArrives) {
  expect_each_stream_prints_what_arrives();
  QEL_SKIP_IF_ACCEPTING();
}

TEST_F(ObserveHttpE2e, EachStreamPrintsWhatArrives) {
  expect_each_stream_prints_what_arrives();
  QEL_SKIP_IF_ACCEPTING();
}

// What the run asked for: the filter as typed, repeats and order kept, the starting point only
// when given.
TEST_F(ObserveE2e, RequestsCarryTheFilter) {
  observe(grpc({"observe", "transfers", "-i", encode_hex(bob), "-i", encode_hex(alice), "-i",
                encode_hex(bob), "--starting-from", "0"}),
          [] {});
  observe(grpc({"observe", "actions", "-n", "ping"}), [] {});
  std::vector<std::string> requests;
  for (const auto& call : ledger.calls()) {
    if (call.method == protos::k_query_observe_transfers.path ||
        call.method == protos::k_query_observe_actions.path) {
      requests.push_back(call.request);
    }
  }
  ASSERT_EQ(requests.size(), 2u);
  auto transfers = protos::decode<sdk::RequestEnvelope>(requests[0]);
  auto transfer_filter = protos::decode<sdk::ObserveAccountsRequest>(transfers->payload());
  ASSERT_TRUE(transfer_filter);
  EXPECT_EQ(std::vector<std::string>(transfer_filter->involved_accounts().begin(),
                                     transfer_filter->involved_accounts().end()),
            (std::vector<std::string>{bob, alice, bob}));
  ASSERT_TRUE(transfer_filter->has_starting_from());
  EXPECT_EQ(transfer_filter->starting_from().tx_id(), 0u);
  auto actions = protos::decode<sdk::RequestEnvelope>(requests[1]);
  auto action_filter = protos::decode<sdk::ObserveActionsRequest>(actions->payload());
  ASSERT_TRUE(action_filter);
  EXPECT_EQ(action_filter->name(), "ping");
  EXPECT_EQ(action_filter->involves_accounts_size(), 0);
  EXPECT_FALSE(action_filter->has_starting_from());
}

// A stream that fails after two messages: both stay printed, then the error line and status 1.
TEST_F(ObserveE2e, AFailedStreamEndsWithItsError) {
  const ChildResult result = two_messages_then_failure();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: ledger going away"});
  QEL_EXPECT_GOLDEN("observe/two_then_failed.json", result.out);
  QEL_SKIP_IF_ACCEPTING();
}

// Over HTTP the failure is a connection dropped without closing handshake: the reader says so,
// and the run ends with status 1 all the same.
TEST_F(ObserveHttpE2e, ABrokenStreamEndsWithItsError) {
  const ChildResult result = two_messages_then_failure();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(),
            (std::vector<std::string>{
                "Error during listening messages from the WebSocket connection: IO(Error { "
                "category: \"system\", value: 104, message: \"Connection reset by peer\" })",
                "error: IO error: Connection reset by peer"}));
  QEL_EXPECT_GOLDEN("observe/two_then_failed.json", result.out);
}

TEST_F(ObserveHttpE2e, ARefusedConnectionEndsWithItsError) {
  const QelCase cases[] = {
      {"refused", {"--http", "-s", "127.0.0.1:1", "--no-tls", "-k", "key.der", "observe", "t"}, 1,
       "",
       {"Failed to spawn WebSocket client thread: IO error: Connection refused",
        "error: IO error: Connection refused"}},
  };
  expect_runs(sandbox, cases);
}

TEST_F(ObserveE2e, RefusalsBeforeTheStream) {
  ledger.faults().add(std::string(protos::k_query_observe_metrics.path),
                      fail_with(grpc::StatusCode::PERMISSION_DENIED, "not yours"));
  const QelCase cases[] = {
      {"refused by the ledger", grpc({"observe", "metrics"}), 1, "", {"error: not yours"}},
      {"no signer", {"-s", ledger.address(), "--no-tls", "observe", "transfers"}, 1, "",
       {"error: signer missing"}},
      {"no server", {"-k", "key.der", "observe", "accounts"}, 1, "",
       {"error: server addr missing"}},
      {"bad starting point", grpc({"observe", "transfers", "--sf", "-1"}), 2, "",
       {"error: invalid value '-1' for '--starting-from <STARTING_FROM>': invalid digit found in "
        "string",
        "",
        "Usage: qel observe transfers [OPTIONS]", "", "For more information, try '--help'."}},
  };
  expect_runs(sandbox, cases);
}

}  // namespace
}  // namespace qel::test_support
