/*
 * Hooks a script into a test server's WebSocket handler. Each upgrade stores its request and the
 * connection's first message under the mutex, then hands the peer to the script; plain HTTP
 * requests get 404. The getters copy those fields under the same lock, because the handler writes
 * them on the server's thread.
 */
#include "tests/support/scripted_ws_server.h"

#include <utility>

namespace qel::test_support {

ScriptedWsServer::ScriptedWsServer(std::function<void(WsPeer&)> script,
                                   HttpTestServerOptions options) {
  options.ws_handler = [this, script = std::move(script)](const HttpRequest& request,
                                                           WsPeer& peer) {
    {
      std::lock_guard lock(mutex_);
      upgrade_ = request;
    }
    // When the first read yields nothing, the envelope keeps its earlier value.
    if (auto first = peer.read()) {
      std::lock_guard lock(mutex_);
      envelope_ = *first;
    }
    script(peer);
  };
  server_ = std::make_unique<HttpTestServer>(
      [](const HttpRequest&) { return HttpReply{404, "no"}; }, std::move(options));
}

std::string ScriptedWsServer::ws_address() const {
  const std::string http = server_->address();
  return (http.starts_with("https") ? "wss" : "ws") + http.substr(http.find(':')) + "/";
}

std::string ScriptedWsServer::authority() const {
  return "127.0.0.1:" + std::to_string(server_->port());
}

HttpRequest ScriptedWsServer::upgrade() const {
  std::lock_guard lock(mutex_);
  return upgrade_;
}

std::string ScriptedWsServer::envelope() const {
  std::lock_guard lock(mutex_);
  return envelope_;
}

}  // namespace qel::test_support
