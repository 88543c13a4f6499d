// The gate that holds ledger calls: a call held past its bound fails, and the gate gives way.

#include "tests/ledger/call_gate.h"

#include <chrono>
#include <future>
#include <vector>

#include <gtest/gtest.h>

namespace qel::test_support {
namespace {

// The calls held with the one that timed out go on at once, instead of each waiting out its
// own bound (a call that waited out its bound returns false), and later calls are not held.
TEST(CallGate, ACallHeldPastItsBoundReleasesTheOthers) {
  CallGate gate(10);  // never opens by itself; the held calls' bound is the default half minute
  std::vector<std::future<bool>> held;
  for (std::size_t i = 1; i <= 2; ++i) {
    held.push_back(std::async(std::launch::async, [&] { return gate.pass(); }));
    ASSERT_TRUE(gate.wait_for_arrivals(i));
  }
  EXPECT_FALSE(gate.pass_within(std::chrono::milliseconds(50)));
  EXPECT_TRUE(gate.timed_out());
  for (auto& call : held) EXPECT_TRUE(call.get());
  EXPECT_TRUE(gate.pass());
}

}  // namespace
}  // namespace qel::test_support
