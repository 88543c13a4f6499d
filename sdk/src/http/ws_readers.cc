/*
 * Keeps each reader's stop handle and the set of reader threads. A stop records the watched
 * descriptor under its mutex, so a shutdown from another thread reaches only a socket still
 * watched, and after a stop any later watch is refused. `start` joins finished threads before
 * launching another; the destructor moves the list out under the lock, then stops and joins
 * outside it.
 */
#include "sdk/src/http/ws_readers.h"

#include <sys/socket.h>

#include <system_error>
#include <utility>

namespace qel {

bool WsReaderStop::watch(int fd) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  fd_ = fd;
  return true;
}

void WsReaderStop::unwatch() {
  std::lock_guard lock(mutex_);
  fd_ = -1;
}

void WsReaderStop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // Wakes a blocked read or write of the reader, which then sees the end of its connection.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool WsReaderStop::is_stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

WsReaders::~WsReaders() {
  std::list<Reader> readers;
  {
    std::lock_guard lock(mutex_);
    readers.swap(readers_);
  }
  // Every reader is stopped before any is joined, so one blocked reader does not hold up the
  // shutdown of the others.
  for (Reader& reader : readers) reader.stop->stop();
  for (Reader& reader : readers) reader.thread.join();
}

bool WsReaders::start(std::function<void(WsReaderStop&)> body) {
  auto stop = std::make_shared<WsReaderStop>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  for (auto it = readers_.begin(); it != readers_.end();) {
    // `ended` is set only after `body` has returned, so this join waits just for the thread to
    // exit.
    if (*it->ended) {
      it->thread.join();
      it = readers_.erase(it);
    } else {
      ++it;
    }
  }
  try {
    std::thread thread([stop, ended, body = std::move(body)] {
      body(*stop);
      *ended = true;
    });
    readers_.push_back(Reader{std::move(stop), std::move(ended), std::move(thread)});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace qel
