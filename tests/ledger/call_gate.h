#pragma once

// A gate that holds calls to the ledger, so a test shows by arrivals, not by a clock, which
// calls a client has in flight at once. It opens when `count` calls have arrived, or when the
// test opens it; then the held calls go on from the last to arrive to the first, so their
// answers come back in another order than they were asked. Every wait has a bound: a call still
// held past it goes on as well, and the gate notes that it timed out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qel::testing {

class CallGate {
 public:
  // Opens by itself once `count` calls have arrived (0: only when `open` is called).
  explicit CallGate(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(30));

  // Holds the calling call until the gate is open and every later arrival has gone on; false
  // when the bound passed first.
  bool pass();
  // Opens the gate: every held call goes on.
  void open();
  // Whether a call was held past the bound.
  bool timed_out() const;

 private:
  // Opens the gate with the mutex held: the calls held now go on, the newest first.
  void open_locked();

  const std::size_t count_;
  const std::chrono::seconds bound_;
  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  std::size_t arrived_ = 0;
  std::size_t held_ = 0;  // calls that had arrived when the gate opened
  std::size_t turn_ = 0;  // the call at place `turn_ - 1` goes on next
  bool is_open_ = false;
  bool timed_out_ = false;
};

}  // namespace qel::testing
