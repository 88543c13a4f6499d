#pragma once

// The queue between one observation's reader thread and the stream its caller holds: received
// payloads in arrival order, without bound, then how the connection ended. One producer, one
// consumer; either side may go first.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "sdk/src/error/qel_error.h"

namespace qel {

class WsChannel {
 public:
  // One queued element: a message's payload, or the failure that ended the connection.
  using Element = std::variant<std::string, QelError>;

  // Queues a payload; false (nothing queued) once the consumer has gone.
  bool push(std::string payload);
  // The producer is done; a failure is queued as the last element.
  void finish(std::optional<QelError> failure = std::nullopt);
  // Blocks for the next element; nothing once the producer is done and the queue is empty.
  std::optional<Element> take();
  // The consumer has gone: later pushes are refused and what is queued is dropped.
  void drop_consumer();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Element> queue_;
  bool finished_ = false;
  bool consumer_gone_ = false;
};

}  // namespace qel
