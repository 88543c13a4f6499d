/*
 * Implements the observation queue and the registry that feeds it. Producers call push, end or
 * cancel under the subscription's mutex and wake its condition variable. The gRPC server drains
 * the queue through next, which blocks until a message arrives, the observation is ended or
 * cancelled, or the deadline set at construction passes. Subscriptions holds only weak pointers,
 * so a stream its consumer has released drops out at the next open or publish. The registry has no
 * lock of its own.
 */
#include "tests/ledger/subscriptions.h"

#include <algorithm>

namespace qel::test_support::ledger {

Subscription::Subscription(std::chrono::milliseconds lifetime)
    : end_(std::chrono::steady_clock::now() + lifetime) {}

void Subscription::push(std::string message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(message));
  changed_.notify_all();
}

std::variant<std::string, grpc::Status> Subscription::next() {
  std::unique_lock lock(mutex_);
  // wait_until also returns at the deadline with the predicate still false; the checks below then
  // find an empty queue and end the observation.
  changed_.wait_until(lock, end_, [this] { return cancelled_ || ended_ || !queue_.empty(); });
  // A cancel wins over messages still queued, which are dropped.
  if (cancelled_) {
    finished_ = true;
    return grpc::Status(grpc::StatusCode::CANCELLED, "observation cancelled");
  }
  // Reached after end() or once the lifetime has passed; queued messages are always drained first,
  // so end() takes effect only after the last of them.
  if (queue_.empty()) {
    finished_ = true;
    return ended_.value_or(grpc::Status::OK);
  }
  std::string message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

void Subscription::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

void Subscription::end(grpc::Status status) {
  std::lock_guard lock(mutex_);
  ended_ = std::move(status);
  changed_.notify_all();
}

bool Subscription::is_open() const {
  std::lock_guard lock(mutex_);
  return !finished_;
}

std::shared_ptr<Subscription> Subscriptions::open(Selector selector,
                                                  std::vector<std::string> backlog,
                                                  std::chrono::milliseconds lifetime) {
  auto subscription = std::make_shared<Subscription>(lifetime);
  // The backlog is queued before the entry is registered, so it comes ahead of any published
  // message.
  for (auto& message : backlog) subscription->push(std::move(message));
  // Pruning here as well as in publish keeps entries_ from growing while no transaction is being
  // published.
  std::erase_if(entries_, [](const Entry& entry) { return entry.subscription.expired(); });
  entries_.push_back({subscription, std::move(selector)});
  return subscription;
}

void Subscriptions::publish(const sdk::FinalizedTransaction& transaction,
                            const sdk::TransactionMetrics& metrics) {
  std::erase_if(entries_, [](const Entry& entry) { return entry.subscription.expired(); });
  for (const auto& entry : entries_) {
    auto subscription = entry.subscription.lock();
    if (!subscription) continue;
    // A selector that returns nullopt makes this observation skip the transaction.
    if (auto message = entry.selector(transaction, metrics)) subscription->push(std::move(*message));
  }
}

void Subscriptions::end_all(const grpc::Status& status) {
  for (const auto& entry : entries_) {
    // Only subscriptions registered now are ended; one opened later has no ended_ status and runs
    // to its own lifetime.
    if (auto subscription = entry.subscription.lock()) subscription->end(status);
  }
}

std::size_t Subscriptions::open_count() const {
  // Counts live subscriptions whose next has not yet returned a status; one released by its
  // consumer counts as closed.
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
    auto subscription = entry.subscription.lock();
    return subscription && subscription->is_open();
  }));
}

}  // namespace qel::test_support::ledger
