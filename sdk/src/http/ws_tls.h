#pragma once

// The TLS client configuration of wss connections (included by the WebSocket sources only: it
// brings in Asio's TLS headers).

#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <boost/asio/ssl/context.hpp>

#include "sdk/src/http/ws_client.h"

namespace qel {

class WsTlsConnector {
 public:
  explicit WsTlsConnector(boost::asio::ssl::context context) : context_(std::move(context)) {}

  // The configuration, for making connections; each one keeps its own handle on it.
  boost::asio::ssl::context& context() const { return context_; }

 private:
  // OpenSSL makes connections from one configuration on many threads at once.
  mutable boost::asio::ssl::context context_;
};

// The TLS library's default client configuration: peer verification against the system's
// roots. Host names are checked per connection.
boost::asio::ssl::context default_tls_client_context();

}  // namespace qel
