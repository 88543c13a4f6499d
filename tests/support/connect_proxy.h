#pragma once

// A tunnelling HTTP proxy for tests, on 127.0.0.1 and a port the system picks: it takes
// "CONNECT 127.0.0.1:PORT HTTP/1.1", answers "HTTP/1.1 200 Connection established" and then
// relays bytes both ways, untouched (TLS passes through), until either side closes. Only
// targets on 127.0.0.1 are reached: any other request is answered 403, and a request head that
// has not ended within 8 KiB is answered 400; either is then closed. Each tunnel runs on a
// thread of its own; stopping the proxy ends them all. With a TLS identity the client speaks
// TLS to the proxy itself (an "https://" proxy), and the proxy ends that TLS with its own
// close_notify when the target's side ends, whatever the target sent.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"

namespace qel::test_support {

class ConnectProxy {
 public:
  ConnectProxy();
  explicit ConnectProxy(std::optional<TlsIdentity> tls);
  // Stops listening, ends every tunnel and waits for their threads.
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  // "http://127.0.0.1:PORT" ("https://..." with TLS), as a proxy variable takes it.
  std::string address() const;
  // The targets of the CONNECT requests received so far ("127.0.0.1:PORT"), in order.
  std::vector<std::string> tunnels() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::test_support
