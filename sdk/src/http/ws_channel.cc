/*
 * All fields are guarded by one mutex. The producer waits on room_, while the consumer and the
 * watcher wait on changed_. queued_bytes_ counts only payloads.
 */
#include "sdk/src/http/ws_channel.h"

#include <utility>

namespace qel {

bool WsChannel::has_room_for(std::size_t size) const {
  // An empty queue always has room. With max_bytes_ at 10, a 20-byte payload still goes in alone.
  if (queue_.empty()) return true;
  return queue_.size() < max_payloads_ && queued_bytes_ + size <= max_bytes_;
}

bool WsChannel::push(std::string payload) {
  std::unique_lock lock(mutex_);
  // Once the consumer has gone, push does not wait and returns false.
  if (!consumer_gone_ && !has_room_for(payload.size())) {
    waiting_for_ = payload.size();
    if (is_watched_) changed_.notify_one();  // nobody else asks whether the producer waits
    room_.wait(lock, [&] { return consumer_gone_ || has_room_for(payload.size()); });
    waiting_for_.reset();
  }
  if (consumer_gone_) return false;
  queued_bytes_ += payload.size();
  queue_.emplace_back(std::move(payload));
  changed_.notify_one();
  return true;
}

void WsChannel::finish(std::optional<QelError> failure) {
  std::lock_guard lock(mutex_);
  // A failure is dropped when no consumer remains. finished_ is set in every case, so take ends
  // once the queue is empty.
  if (failure && !consumer_gone_) queue_.emplace_back(std::move(*failure));
  finished_ = true;
  changed_.notify_one();
}

std::optional<WsChannel::Element> WsChannel::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !queue_.empty() || finished_; });
  // The queue can be empty here only after finish.
  if (queue_.empty()) return std::nullopt;
  Element element = std::move(queue_.front());
  queue_.pop_front();
  if (const auto* payload = std::get_if<std::string>(&element)) {
    // Failures carry no byte count, so only payloads are subtracted.
    queued_bytes_ -= payload->size();
  }
  room_.notify_one();
  return element;
}

void WsChannel::drop_consumer() {
  std::lock_guard lock(mutex_);
  consumer_gone_ = true;
  // Clearing frees the waiting push, which wakes, sees consumer_gone_ and returns false.
  queue_.clear();
  queued_bytes_ = 0;
  room_.notify_one();
}

bool WsChannel::wait_until_producer_waits() {
  std::unique_lock lock(mutex_);
  // Still waiting, but with room again after a take, is not waiting: it is about to push.
  const auto is_held = [this] { return waiting_for_ && !has_room_for(*waiting_for_); };
  is_watched_ = true;
  changed_.wait(lock, [&] { return finished_ || is_held(); });
  is_watched_ = false;
  // When the producer is done, the answer is false even if it was also held.
  return !finished_;
}

}  // namespace qel
