#pragma once

// A gate that holds calls to the ledger, so a test shows by arrivals, not by a clock, which
// calls a client has in flight at once. It opens when `count` calls have arrived, or when the
// test opens it; then the held calls go on from the last to arrive to the first, so their
// answers come back in another order than they were asked. Every wait has a bound: the first
// call held past it fails, the gate notes that it timed out and gives way, and every other call
// goes on at once, so one fault costs a test one bound and shows as its first failure.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qel::test_support {

class CallGate {
 public:
  // Opens by itself once `count` calls have arrived (0: only when `open` is called).
  explicit CallGate(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30));

  // Holds the calling call until the gate is open and every later arrival has gone on, or until
  // the gate gave way; false when the bound passed first.
  bool pass();
  // The same with a bound of this call's own.
  bool pass_within(std::chrono::milliseconds bound);
  // Opens the gate: every held call goes on.
  void open();
  // Whether a call was held past the bound.
  bool timed_out() const;
  // Waits until `count` calls have arrived; false when the gate's bound passed first.
  bool wait_for_arrivals(std::size_t count);

 private:
  // Opens the gate with the mutex held: the calls held now go on, the newest first.
  void open_locked();

  const std::size_t count_;
  const std::chrono::milliseconds bound_;
  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  std::size_t arrived_ = 0;
  std::size_t held_ = 0;  // calls that had arrived when the gate opened
  std::size_t turn_ = 0;  // the call at place `turn_ - 1` goes on next
  bool is_open_ = false;
  bool timed_out_ = false;  // the gate gave way: every call goes on
};

}  // namespace qel::test_support
