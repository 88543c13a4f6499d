#include "sdk/src/http/ws_channel.h"

#include <utility>

namespace qel {

bool WsChannel::push(std::string payload) {
  std::lock_guard lock(mutex_);
  if (consumer_gone_) return false;
  queue_.emplace_back(std::move(payload));
  changed_.notify_one();
  return true;
}

void WsChannel::finish(std::optional<QelError> failure) {
  std::lock_guard lock(mutex_);
  if (failure && !consumer_gone_) queue_.emplace_back(std::move(*failure));
  finished_ = true;
  changed_.notify_one();
}

std::optional<WsChannel::Element> WsChannel::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !queue_.empty() || finished_; });
  if (queue_.empty()) return std::nullopt;
  Element element = std::move(queue_.front());
  queue_.pop_front();
  return element;
}

void WsChannel::drop_consumer() {
  std::lock_guard lock(mutex_);
  consumer_gone_ = true;
  queue_.clear();
}

}  // namespace qel
