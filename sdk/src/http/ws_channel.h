#pragma once

// The queue between one observation's reader thread and the stream its caller holds: received
// payloads in arrival order, then how the connection ended. One producer, one consumer; either
// side may go first. The queue has a bound: while it is full the reader waits, stops reading,
// and TCP slows the server down; nothing is dropped.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "codecs/src/input_bounds.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

class WsChannel {
 public:
  // One queued element: a message's payload, or the failure that ended the connection.
  using Element = std::variant<std::string, QelError>;

  // The queue holds at most k_stream_queue_messages payloads and k_stream_queue_bytes. A
  // payload larger than the byte bound still goes into an empty queue (the WebSocket layer
  // bounds one message).
  WsChannel() = default;
  WsChannel(std::size_t max_payloads, std::size_t max_bytes)
      : max_payloads_(max_payloads), max_bytes_(max_bytes) {}

  // Queues a payload, first waiting for room while the queue is full; false (nothing queued)
  // once the consumer has gone.
  bool push(std::string payload);
  // The producer is done; a failure is queued as the last element.
  void finish(std::optional<QelError> failure = std::nullopt);
  // Blocks for the next element; nothing once the producer is done and the queue is empty.
  std::optional<Element> take();
  // The consumer has gone: later pushes are refused and what is queued is dropped.
  void drop_consumer();
  // Blocks until the producer waits for room (true) or is done (false): how a holding consumer
  // sees the bound take hold. Only while a consumer waits here does a push that finds the queue
  // full wake anyone.
  bool wait_until_producer_waits();

 private:
  // Whether `size` more bytes fit (the lock is held).
  bool has_room_for(std::size_t size) const;

  const std::size_t max_payloads_ = k_stream_queue_messages;
  const std::size_t max_bytes_ = k_stream_queue_bytes;
  std::mutex mutex_;
  // An element came, or the producer is done; while the consumer watches for it, also the
  // producer waiting for room.
  std::condition_variable changed_;
  std::condition_variable room_;  // an element was taken, or the consumer has gone
  std::deque<Element> queue_;
  std::size_t queued_bytes_ = 0;
  std::optional<std::size_t> waiting_for_;  // the size of the payload the producer holds back
  bool finished_ = false;
  bool consumer_gone_ = false;
  bool is_watched_ = false;  // the consumer waits in wait_until_producer_waits
};

}  // namespace qel
