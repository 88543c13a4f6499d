#pragma once

// The reader threads of one WebSocket client. Each reader runs until its connection ends or its
// stream's consumer has gone (at the next message); the client and its streams keep the set,
// and the last of them to go ends the connections still open and waits for every reader, so no
// reader outlives what started it.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace qel {

// How one reader's connection is ended from another thread: the reader names its socket once
// connected and lets go of it before closing it, so a stop never reaches a number the socket
// has given back.
class WsReaderStop {
 public:
  // The reader's connected socket; false (nothing watched) once the reader has been stopped.
  bool watch(int fd);
  // The watched socket is about to be closed.
  void unwatch();
  // Shuts the watched socket down, and any socket watched later is refused.
  void stop();
  bool is_stopped() const;

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
  bool stopped_ = false;
};

class WsReaders {
 public:
  WsReaders() = default;
  WsReaders(const WsReaders&) = delete;
  WsReaders& operator=(const WsReaders&) = delete;
  // Stops the readers still connected and joins every reader.
  ~WsReaders();

  // Runs `body` on a thread of its own (joining readers that have ended); false when no thread
  // could be started.
  bool start(std::function<void(WsReaderStop&)> body);

 private:
  struct Reader {
    std::shared_ptr<WsReaderStop> stop;
    std::shared_ptr<std::atomic<bool>> ended;  // set by the thread as it leaves
    std::thread thread;
  };

  std::mutex mutex_;
  std::list<Reader> readers_;
};

}  // namespace qel
