// Transfer enhancement on the in-memory client: which lookups are made, in which phases, and
// that a failed lookup only leaves details absent.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/tests/client_test_support.h"

namespace qel::test_support {
namespace {

using namespace std::chrono_literals;

// Builds an AccountInfo with the given id and parent. An empty parent marks a root: the cases
// below expect no parent lookup after such an account and leave its parent detail absent.
sdk::model::AccountInfo info(const std::string& id, const std::string& parent) {
  sdk::model::AccountInfo wire;
  wire.set_account_id(id);
  wire.set_parent_account_id(parent);
  wire.set_public_name("name of " + id);
  return wire;
}

// Builds a transfer with one step per (from, to) pair, each with amount 1. An empty list gives a
// transfer with no steps, which must cause no lookup at all.
sdk::transaction::FinalizedTransfer transfer_of(
    std::uint64_t tx_id, const std::vector<std::pair<std::string, std::string>>& steps) {
  sdk::transaction::FinalizedTransfer transfer;
  transfer.set_tx_id(tx_id);
  for (const auto& [from, to] : steps) *transfer.add_transfer_steps() = wire_step(from, to, 1);
  return transfer;
}

// A client that knows "child" (below "parent"), "parent" and "root" (no parent), and records
// every lookup. The ids are not account ids: enhancement passes the bytes on unread.
std::shared_ptr<FakeLedgerClient> known_accounts(std::vector<std::string>& lookups,
                                                 std::mutex& mutex) {
  // Lookups are answered from a copy of the map taken at this point. The hook holds lookups and
  // mutex by reference, so the caller must keep both alive for as long as the client can call it.
  // Each test declares them before the client for this reason.
  auto client = fixed_client(key_signer(signing::Signature::ED25519));
  client->account_infos = {{"child", info("child", "parent")},
                           {"parent", info("parent", "")},
                           {"root", info("root", "")}};
  auto fallback = client->account_infos;
  client->on_get_account_info = [&lookups, &mutex, fallback](
                                    const sdk::transaction::GetAccountRequest& request)
      -> Result<sdk::model::AccountInfo> {
    {
      // Only the push is locked. Lookups may come from several threads at once, because transfers
      // run together.
      std::lock_guard lock(mutex);
      lookups.push_back(request.id());
    }
    auto found = fallback.find(request.id());
    // An unknown id fails with NotFound. In the "unknown source" case, the step must still succeed
    // with that side's details left absent.
    if (found == fallback.end()) return fail(GrpcStatus{GrpcCode::NotFound, "no", {}, {}});
    return found->second;
  };
  return client;
}

// Reduces an optional info to its account id, so an absent detail compares directly with
// std::nullopt.
std::optional<std::string> name_of(const std::optional<sdk::model::AccountInfo>& found) {
  if (!found) return std::nullopt;
  return found->account_id();
}

// Both an empty list and a step-less transfer must succeed without sending anything to the client.
// An empty calls() proves that no request was made.
TEST(TransferEnhancement, NothingToLookUpMakesNoRequest) {
  std::vector<std::string> lookups;
  std::mutex mutex;
  auto client = known_accounts(lookups, mutex);
  auto none = client->enhance_transfers({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  auto no_steps = client->enhance_transfer(transfer_of(4, {}));
  ASSERT_TRUE(no_steps);
  EXPECT_EQ(no_steps->transfer.tx_id(), 4u);
  EXPECT_TRUE(no_steps->enhanced_steps.empty());
  EXPECT_TRUE(client->calls().empty());
}

TEST(TransferEnhancement, StepsLookUpAccountsThenParents) {
  struct Case {
    std::string_view name;
    std::string from, to;
    std::optional<std::string> from_info, from_parent, to_info, to_parent;
    std::vector<std::string> first_phase, second_phase;
  };
  // In "child to root", the first phase looks up child and root and the second looks up child's
  // parent. Root's empty parent adds nothing, so there are three lookups. "Same account twice"
  // expects four lookups, so repeated ids are not merged. In "two roots", neither parent is set,
  // so the second phase is empty.
  const Case cases[] = {
      {"child to root", "child", "root", "child", "parent", "root", std::nullopt,
       {"child", "root"}, {"parent"}},
      {"unknown source", "ghost", "child", std::nullopt, std::nullopt, "child", "parent",
       {"child", "ghost"}, {"parent"}},
      {"same account twice", "child", "child", "child", "parent", "child", "parent",
       {"child", "child"}, {"parent", "parent"}},
      {"two roots", "root", "parent", "root", std::nullopt, "parent", std::nullopt,
       {"parent", "root"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lookups;
    std::mutex mutex;
    auto client = known_accounts(lookups, mutex);
    auto step = client->enhance_transfer_step(wire_step(c.from, c.to, 1));
    ASSERT_TRUE(step);
    EXPECT_EQ(name_of(step->from), c.from_info);
    EXPECT_EQ(name_of(step->from_parent), c.from_parent);
    EXPECT_EQ(name_of(step->to), c.to_info);
    EXPECT_EQ(name_of(step->to_parent), c.to_parent);
    // The two phases: both accounts (in either order), then the parents.
    ASSERT_EQ(lookups.size(), c.first_phase.size() + c.second_phase.size());
    // Every case looks up both from and to first, so the first two entries are the first phase.
    // They are sorted because the two may arrive in either order. The assertion above guarantees
    // there are at least two entries.
    std::vector<std::string> first(lookups.begin(), lookups.begin() + 2);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, c.first_phase);
    EXPECT_EQ(std::vector<std::string>(lookups.begin() + 2, lookups.end()), c.second_phase);
  }
}

// The first step (child to root) makes three lookups: child, root, then parent. The second step
// (root to parent) makes two, since both its accounts are roots. That gives five lookups in total.
TEST(TransferEnhancement, StepsKeepTheirOrder) {
  std::vector<std::string> lookups;
  std::mutex mutex;
  auto client = known_accounts(lookups, mutex);
  auto enhanced =
      client->enhance_transfer(transfer_of(9, {{"child", "root"}, {"root", "parent"}}));
  ASSERT_TRUE(enhanced);
  ASSERT_EQ(enhanced->enhanced_steps.size(), 2u);
  EXPECT_EQ(name_of(enhanced->enhanced_steps[0].from), "child");
  EXPECT_EQ(name_of(enhanced->enhanced_steps[1].from), "root");
  EXPECT_EQ(enhanced->transfer.transfer_steps_size(), 2);
  // One step at a time: the second step's lookups all come after the first step's.
  ASSERT_EQ(lookups.size(), 5u);
  // Entries from index 3 onward belong to the second step. They are sorted because its two account
  // lookups may come in either order.
  std::vector<std::string> second(lookups.begin() + 3, lookups.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(second, (std::vector<std::string>{"parent", "root"}));
}

TEST(TransferEnhancement, FailedLookupsNeverFailTheEnhancement) {
  // Both a client whose lookups fail with Unavailable and a client built without a signer must
  // still enhance every transfer. Each step keeps all four details absent.
  for (bool with_signer : {true, false}) {
    SCOPED_TRACE(with_signer ? "ledger down" : "no signer");
    auto client = fixed_client(with_signer ? std::optional(key_signer(signing::Signature::ED25519))
                                           : std::nullopt);
    client->on_get_account_info = [](const sdk::transaction::GetAccountRequest&) {
      return Result<sdk::model::AccountInfo>(
          fail(GrpcStatus{GrpcCode::Unavailable, "down", {}, {}}));
    };
    auto enhanced = client->enhance_transfers(
        {transfer_of(1, {{"child", "root"}}), transfer_of(2, {{"root", "child"}})});
    ASSERT_TRUE(enhanced);
    ASSERT_EQ(enhanced->size(), 2u);
    for (const auto& transfer : *enhanced) {
      ASSERT_EQ(transfer.enhanced_steps.size(), 1u);
      const auto& step = transfer.enhanced_steps[0];
      EXPECT_FALSE(step.from || step.from_parent || step.to || step.to_parent);
    }
  }
}

TEST(TransferEnhancement, TransfersRunTogetherAndComeBackInInputOrder) {
  auto client = fixed_client(key_signer(signing::Signature::ED25519));
  // The shared_ptr is captured by value, so every copy of the hook keeps the shared state alive.
  struct Order {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> done;
    bool timed_out = false;
  };
  auto order = std::make_shared<Order>();
  // Transfer 3 finishes first, then 1, then 2: each waits for the one before it.
  client->on_get_account_info = [order](const sdk::transaction::GetAccountRequest& request) {
    const std::string& id = request.id();
    // Each step "tN to tN" looks up tN twice, once as source and once as target, hence the count
    // of 2 below. t1 waits for t3, t2 waits for t1, and t3 waits for nothing.
    std::string after = id == "t1" ? "t3" : id == "t2" ? "t1" : "";
    // wait_for needs a unique_lock. The lock is released while waiting so that other lookups can
    // proceed.
    std::unique_lock lock(order->mutex);
    // If transfers ran one after another in input order, t1 would wait the full 5 s for t3 and set
    // timed_out. The lookup still proceeds afterwards, so the test finishes instead of hanging.
    if (!after.empty() &&
        !order->changed.wait_for(lock, 5s, [&] {
          return std::count(order->done.begin(), order->done.end(), after) == 2;
        })) {
      order->timed_out = true;
    }
    order->done.push_back(id);
    // Notifying while holding the lock wakes every waiter, and each rechecks its own count.
    order->changed.notify_all();
    // An empty parent means no parent phase. Each transfer therefore makes exactly two lookups,
    // six in all.
    return Result<sdk::model::AccountInfo>(info(id, ""));
  };
  auto enhanced = client->enhance_transfers({transfer_of(1, {{"t1", "t1"}}),
                                             transfer_of(2, {{"t2", "t2"}}),
                                             transfer_of(3, {{"t3", "t3"}})});
  ASSERT_TRUE(enhanced);
  EXPECT_FALSE(order->timed_out);
  EXPECT_EQ(order->done, (std::vector<std::string>{"t3", "t3", "t1", "t1", "t2", "t2"}));
  ASSERT_EQ(enhanced->size(), 3u);
  // Results must follow input order (tx 1, 2, 3) even though transfer 3 finished first.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*enhanced)[i].transfer.tx_id(), i + 1);
    EXPECT_EQ(name_of((*enhanced)[i].enhanced_steps[0].to), "t" + std::to_string(i + 1));
  }
}

}  // namespace
}  // namespace qel::test_support
