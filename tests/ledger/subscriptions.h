#pragma once

// Open observations: each is a queue of answer messages that the gRPC server pulls from while
// the ledger pushes a message for every finalized transaction that the observation selects.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/api.pb.h"
#include "tests/support/grpc_test_server.h"

namespace qel::test_support::ledger {

// The answer message, if any, that one observation sends for a finalized transaction; it sees
// the counters as they are after that transaction.
using Selector = std::function<std::optional<std::string>(const sdk::FinalizedTransaction&,
                                                          const sdk::TransactionMetrics&)>;

// One open observation's messages, waiting to be sent.
class Subscription final : public GrpcStream {
 public:
  // The observation ends by itself with OK once `lifetime` has passed.
  explicit Subscription(std::chrono::milliseconds lifetime);

  // Queues one message.
  void push(std::string message);
  // Blocks until a message, the end of the lifetime (OK) or a cancel (CANCELLED).
  std::variant<std::string, grpc::Status> next() override;
  // Makes `next` end the observation with CANCELLED.
  void cancel() override;
  // Makes `next` end the observation with `status` once the queue is empty.
  void end(grpc::Status status);
  // False once `next` has ended the observation.
  bool is_open() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool cancelled_ = false;
  bool finished_ = false;  // `next` has returned a status
  std::optional<grpc::Status> ended_;  // by end(), before the lifetime is over
  std::chrono::steady_clock::time_point end_;
};

class Subscriptions {
 public:
  // Opens an observation that first sends `backlog`, then what `selector` picks.
  std::shared_ptr<Subscription> open(Selector selector, std::vector<std::string> backlog,
                                     std::chrono::milliseconds lifetime);
  // Offers a newly finalized transaction to every open observation.
  void publish(const sdk::FinalizedTransaction& transaction, const sdk::TransactionMetrics& metrics);
  // Ends every open observation with `status` after what is queued for it.
  void end_all(const grpc::Status& status);
  // How many observations are open.
  std::size_t open_count() const;

 private:
  struct Entry {
    std::weak_ptr<Subscription> subscription;
    Selector selector;
  };
  std::vector<Entry> entries_;
};

}  // namespace qel::test_support::ledger
