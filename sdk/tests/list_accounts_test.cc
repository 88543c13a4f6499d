// Listing accounts: one page of metadata, then every valid listed account read at once, answers
// in page order, the first failure deciding.

#include <atomic>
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

// Lets lookups wait for each other, always within a bound (far beyond what a passing test
// waits) so a broken join fails instead of hanging.
struct Gate {
  // Guards `done`, `open` and `timed_out`; the tests also lock it to change their own counters
  // before notifying.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> done;
  bool open = false;
  bool timed_out = false;

  // Waits until `pred` holds; notes a time-out.
  template <class Pred>
  void wait(Pred pred) {
    std::unique_lock lock(mutex);
    // wait_for returns false only when `pred` still fails after 30 seconds; the tests then check
    // `timed_out` instead of hanging.
    if (!changed.wait_for(lock, 30s, pred)) timed_out = true;
  }
  // Called only from inside `wait`'s predicate, where the lock is already held, so it takes no
  // lock itself.
  bool is_done(const std::string& id) {
    return std::find(done.begin(), done.end(), id) != done.end();
  }
  // Records the order in which reads complete, which the tests compare against the order of the
  // results.
  void finish(const std::string& id) {
    std::lock_guard lock(mutex);
    done.push_back(id);
    changed.notify_all();
  }
  void let_through() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

// A minimal read answer; the balance lets a test tell which response landed where.
sdk::transaction::IndexedAccount indexed(const std::string& id, std::uint64_t balance) {
  sdk::transaction::IndexedAccount wire;
  wire.set_id(id);
  wire.set_balance(balance);
  wire.mutable_instrument()->set_code("USD");
  return wire;
}

// One entry per id, the invalid ones included, so the client is the one that filters them.
sdk::ListAccountMetadataResponse page_of(const std::vector<std::string>& ids) {
  sdk::ListAccountMetadataResponse page;
  for (const auto& id : ids) page.add_accounts()->set_id(id);
  // Ignored: exactly one page is read.
  page.mutable_next_request()->set_name("more");
  return page;
}

// The name "fund" is what the first test expects to see in the sent request.
PageBuilder<NameOrOwnerFilter> by_name() {
  return PageBuilder<NameOrOwnerFilter>::new_({NameOrOwnerFilter::Name{"fund"}});
}

// Only three of the eight listed ids are read; the others are skipped before any read is sent.
TEST(ListAccounts, SkipsInvalidIdsAndKeepsPageOrderWhateverFinishesFirst) {
  auto client = fixed_client(key_signer(signing::Signature::ED25519));
  sdk::ListAccountMetadataRequest sent;
  client->on_list_account_metadata = [&](const sdk::ListAccountMetadataRequest& request) {
    sent = request;
    return Result<sdk::ListAccountMetadataResponse>(page_of(
        {k_leaf, k_short, k_leaf + "x", k_deep, "", k_unmarked, k_level, k_root1}));
  };
  auto gate = std::make_shared<Gate>();
  // The reads finish in reverse page order: root, then level, then leaf.
  client->on_get_indexed_account = [gate](const sdk::transaction::GetAccountRequest& request) {
    if (request.id() == k_leaf) gate->wait([&] { return gate->is_done(k_level); });
    if (request.id() == k_level) gate->wait([&] { return gate->is_done(k_root1); });
    gate->finish(request.id());
    // Balances 1, 2 and 3 mark leaf, level and root1, so the check on the third result proves it
    // came from root1's read.
    std::uint64_t balance = request.id() == k_leaf ? 1 : request.id() == k_level ? 2 : 3;
    return Result<sdk::transaction::IndexedAccount>(indexed(request.id(), balance));
  };

  auto accounts = client->list_accounts(by_name());
  ASSERT_TRUE(accounts) << accounts.error().debug_string();
  EXPECT_FALSE(gate->timed_out);
  ASSERT_EQ(accounts->size(), 3u);
  EXPECT_EQ((*accounts)[0].id, account(k_leaf));
  EXPECT_EQ((*accounts)[1].id, account(k_level));
  EXPECT_EQ((*accounts)[2].id, account(k_root1));
  EXPECT_EQ((*accounts)[2].balance, 3u);
  // Completion order is reversed from result order, showing the results are placed by page
  // position, not by finish time.
  EXPECT_EQ(gate->done, (std::vector<std::string>{k_root1, k_level, k_leaf}));
  EXPECT_EQ(sent.name(), "fund");
  // The builder set neither a limit nor a last id, so the request carries no page.
  EXPECT_FALSE(sent.has_page());
  // Exactly one metadata call, then one read per valid id.
  EXPECT_EQ(client->calls(),
            (std::vector<std::string>{"ListAccountMetadata", "GetIndexedAccount",
                                      "GetIndexedAccount", "GetIndexedAccount"}));
}

TEST(ListAccounts, NoValidEntryMeansNoRead) {
  // An empty page and a page of only invalid ids both give an empty list with no read sent.
  for (const auto& ids : {std::vector<std::string>{}, std::vector<std::string>{k_short, ""}}) {
    auto client = fixed_client(key_signer(signing::Signature::ED25519));
    client->on_list_account_metadata = [&](const sdk::ListAccountMetadataRequest&) {
      return Result<sdk::ListAccountMetadataResponse>(page_of(ids));
    };
    auto accounts = client->list_accounts(by_name());
    ASSERT_TRUE(accounts);
    EXPECT_TRUE(accounts->empty());
    EXPECT_EQ(client->calls(), std::vector<std::string>{"ListAccountMetadata"});
  }
}

TEST(ListAccounts, WithoutASignerNothingIsSent) {
  auto client = fixed_client(std::nullopt);
  auto accounts = client->list_accounts(by_name());
  ASSERT_FALSE(accounts);
  // The missing signer is caught before any request, so the fake saw no call at all.
  EXPECT_EQ(accounts.error().to_string(), "Signer required");
  EXPECT_TRUE(client->calls().empty());
}

QelError unavailable() { return GrpcStatus{GrpcCode::Unavailable, "down", {}, {}}; }

// Level's read fails only after the other two have started, and those stay blocked until the gate
// opens, so the join must return while they are still running.
TEST(ListAccounts, TheFirstFailureWinsWithoutWaitingForTheOtherReads) {
  auto client = fixed_client(key_signer(signing::Signature::ED25519));
  client->on_list_account_metadata = [](const sdk::ListAccountMetadataRequest&) {
    return Result<sdk::ListAccountMetadataResponse>(page_of({k_leaf, k_level, k_root1}));
  };
  auto gate = std::make_shared<Gate>();
  auto started = std::make_shared<std::atomic<int>>(0);
  client->on_get_indexed_account =
      [gate, started](const sdk::transaction::GetAccountRequest& request)
      -> Result<sdk::transaction::IndexedAccount> {
    if (request.id() == k_level) {
      // Fails once the other two are under way: reads not started by then would never start.
      gate->wait([&] { return started->load() == 2; });
      return fail(unavailable());
    }
    {
      // Counting and notifying under the gate's mutex keeps the level read from checking between
      // the change and the notify and sleeping past it.
      std::lock_guard lock(gate->mutex);
      ++*started;
      gate->changed.notify_all();
    }
    // Blocks until `let_through`, which runs only after `list_accounts` has returned.
    gate->wait([&] { return gate->open; });
    gate->finish(request.id());
    return indexed(request.id(), 0);
  };

  auto accounts = client->list_accounts(by_name());
  ASSERT_FALSE(accounts);
  EXPECT_EQ(accounts.error(), unavailable());
  {
    std::lock_guard lock(gate->mutex);
    EXPECT_TRUE(gate->done.empty());  // the other two reads were still running
  }
  gate->let_through();
  // The abandoned reads finish on their own, holding the client.
  gate->wait([&] { return gate->done.size() == 2; });
  EXPECT_FALSE(gate->timed_out);
}

// The client lives on the stack, and the leaf read sleeps 20 ms; `done` already holding leaf right
// after the call shows the join waited for it despite level's early failure.
TEST(ListAccounts, AClientNoSharedPointerOwnsWaitsForItsReads) {
  FakeLedgerClient client(key_signer(signing::Signature::ED25519));
  client.on_list_account_metadata = [](const sdk::ListAccountMetadataRequest&) {
    return Result<sdk::ListAccountMetadataResponse>(page_of({k_leaf, k_level}));
  };
  auto gate = std::make_shared<Gate>();
  client.on_get_indexed_account =
      [gate](const sdk::transaction::GetAccountRequest& request)
      -> Result<sdk::transaction::IndexedAccount> {
    if (request.id() == k_level) return fail(unavailable());
    std::this_thread::sleep_for(20ms);
    gate->finish(request.id());
    return indexed(request.id(), 0);
  };
  auto accounts = client.list_accounts(by_name());
  ASSERT_FALSE(accounts);
  EXPECT_EQ(accounts.error(), unavailable());
  // The lock is held to the end of the test, so the read of `done` cannot race a late finish.
  std::lock_guard lock(gate->mutex);
  EXPECT_EQ(gate->done, std::vector<std::string>{k_leaf});
}

}  // namespace
}  // namespace qel::test_support
