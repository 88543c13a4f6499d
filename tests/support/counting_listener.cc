/*
 * Wraps a LoopbackListener on port 0, so the system picks the port, with a handler that does
 * nothing; the address and the count both come from that listener.
 */
#include "tests/support/counting_listener.h"

#include "tests/support/loopback_listener.h"

namespace qel::test_support {

CountingListener::CountingListener()
    : listener_(std::make_unique<LoopbackListener>(
          0, [](LoopbackListener::Socket&, ServedConnection&) {})) {}

CountingListener::~CountingListener() = default;

std::string CountingListener::address() const {
  return "127.0.0.1:" + std::to_string(listener_->port());
}

int CountingListener::connections() const { return listener_->accepted(); }

}  // namespace qel::test_support
