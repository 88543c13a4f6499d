#include "tests/ledger/call_gate.h"

namespace qel::test_support {

CallGate::CallGate(std::size_t count, std::chrono::milliseconds bound)
    : count_(count), bound_(bound) {}

bool CallGate::pass() { return pass_within(bound_); }

bool CallGate::pass_within(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  const std::size_t place = arrived_++;
  changed_.notify_all();  // for wait_for_arrivals
  if (!is_open_ && arrived_ == count_) open_locked();
  // A call that arrives once the gate is open goes on at once.
  if (is_open_ && place >= held_) return true;
  const bool in_time = changed_.wait_for(
      lock, bound, [&] { return timed_out_ || (is_open_ && place + 1 == turn_); });
  if (!in_time) {
    // The calls after this one in turn would wait for it forever: the gate gives way.
    timed_out_ = true;
    changed_.notify_all();
    return false;
  }
  if (!timed_out_) --turn_;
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

bool CallGate::wait_for_arrivals(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound_, [&] { return arrived_ >= count; });
}

void CallGate::open_locked() {
  is_open_ = true;
  held_ = arrived_;
  turn_ = arrived_;
  changed_.notify_all();
}

}  // namespace qel::test_support
