#pragma once

// A server on 127.0.0.1 that answers nothing: it counts the connections it accepts and closes
// each at once, for tests that show a run sent nothing to an address.

#include <memory>
#include <string>

namespace qel::test_support {

class LoopbackListener;

class CountingListener {
 public:
  // Listens on a port the system picks.
  CountingListener();
  ~CountingListener();
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  // "127.0.0.1:PORT".
  std::string address() const;
  // The connections accepted so far.
  int connections() const;

 private:
  std::unique_ptr<LoopbackListener> listener_;
};

}  // namespace qel::test_support
