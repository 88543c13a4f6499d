#include "tests/ledger/call_gate.h"

namespace qel::testing {

CallGate::CallGate(std::size_t count, std::chrono::seconds bound) : count_(count), bound_(bound) {}

bool CallGate::pass() {
  std::unique_lock lock(mutex_);
  const std::size_t place = arrived_++;
  if (!is_open_ && arrived_ == count_) open_locked();
  // A call that arrives once the gate is open goes on at once.
  if (is_open_ && place >= held_) return true;
  const bool in_time =
      changed_.wait_for(lock, bound_, [&] { return is_open_ && place + 1 == turn_; });
  if (!in_time) {
    timed_out_ = true;
    return false;
  }
  --turn_;
  changed_.notify_all();
  return true;
}

void CallGate::open() {
  std::lock_guard lock(mutex_);
  if (!is_open_) open_locked();
}

bool CallGate::timed_out() const {
  std::lock_guard lock(mutex_);
  return timed_out_;
}

void CallGate::open_locked() {
  is_open_ = true;
  held_ = arrived_;
  turn_ = arrived_;
  changed_.notify_all();
}

}  // namespace qel::testing
