#pragma once

// A WebSocket server that plays one script per connection, for tests of how a client takes what
// a server does: it records the upgrade request and the client's first message (the signed
// envelope of an observation), then runs the script on the connection.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/http_test_server.h"

namespace qel::test_support {

class ScriptedWsServer {
 public:
  // Plain (ws) unless `options` carry a TLS identity (wss); other requests are answered 404.
  explicit ScriptedWsServer(std::function<void(WsPeer&)> script,
                            HttpTestServerOptions options = {});

  // "ws://127.0.0.1:PORT/" ("wss://..." with TLS).
  std::string ws_address() const;
  // "127.0.0.1:PORT", the form of qel's --server.
  std::string authority() const;
  // The last upgrade request, and the first message of its connection.
  HttpRequest upgrade() const;
  std::string envelope() const;

 private:
  mutable std::mutex mutex_;
  HttpRequest upgrade_;
  std::string envelope_;
  std::unique_ptr<HttpTestServer> server_;
};

}  // namespace qel::test_support
