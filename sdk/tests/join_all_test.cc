// The shared concurrency helper: results in task order, the first failure, and never more than
// k_max_in_flight tasks running, even with joins nested inside tasks.

#include "sdk/src/qel_core_client/join_all.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace qel {
namespace {

using namespace std::chrono_literals;

// Counts the calls running at once and the threads that ran them.
struct InFlight {
  std::atomic<std::size_t> now{0};
  std::atomic<std::size_t> most{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;

  // A stand-in for one ledger call.
  void call() {
    const std::size_t running = ++now;
    std::size_t seen = most.load();
    while (running > seen && !most.compare_exchange_weak(seen, running)) {
    }
    {
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(200us);
    --now;
  }
};

TEST(JoinAll, ThousandTasksWithNestedJoinsStayWithinTheBound) {
  InFlight in_flight;
  std::vector<std::function<std::size_t()>> outer;
  for (std::size_t i = 0; i < 1000; ++i) {
    // Like enhancing a transfer: its own call, then two lookups at once, twice over.
    outer.push_back([&in_flight, i] {
      in_flight.call();
      std::size_t sum = 0;
      for (int phase = 0; phase < 2; ++phase) {
        std::vector<std::function<std::size_t()>> inner;
        for (std::size_t k = 0; k < 2; ++k) {
          inner.push_back([&in_flight, i, k] {
            in_flight.call();
            return i * 10 + k;
          });
        }
        for (std::size_t value : join_all(std::move(inner))) sum += value;
      }
      return sum;
    });
  }
  const auto values = join_all(std::move(outer));
  ASSERT_EQ(values.size(), 1000u);
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(values[i], 2 * (i * 10 + i * 10 + 1)) << i;  // task order kept
  }
  EXPECT_LE(in_flight.most.load(), k_max_in_flight);
  EXPECT_GT(in_flight.most.load(), 1u);  // and they did run side by side
  EXPECT_LE(in_flight.threads.size(), k_max_in_flight);
}

TEST(JoinAll, FirstFailureEndsTheJoinAndLaterTasksNeverStart) {
  std::atomic<int> started{0};
  std::vector<std::function<Result<int>()>> tasks;
  tasks.push_back([&] {
    ++started;
    return Result<int>(fail(QelError::invalid_transaction()));
  });
  for (int i = 0; i < 200; ++i) {
    tasks.push_back([&] {
      ++started;
      std::this_thread::sleep_for(1ms);
      return Result<int>(1);
    });
  }
  auto joined = try_join_all(std::move(tasks));
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error(), QelError::invalid_transaction());
  // Without a keep-alive the join waited for what had started, and started little more.
  EXPECT_LT(started.load(), 201);

  std::vector<std::function<Result<int>()>> fine;
  for (int i = 0; i < 50; ++i) fine.push_back([i] { return Result<int>(i); });
  auto all = try_join_all(std::move(fine));
  ASSERT_TRUE(all);
  for (int i = 0; i < 50; ++i) EXPECT_EQ((*all)[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(join_all(std::vector<std::function<int()>>{}).empty());
}

}  // namespace
}  // namespace qel
