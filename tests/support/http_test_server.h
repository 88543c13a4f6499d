#pragma once

// An HTTP/1.1 server of our own for tests, on 127.0.0.1 and a port the system picks. Every
// request goes to one handler, which sees method, target, headers and body and returns the
// status and body to send; connections stay open between requests as the client asks.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qel::testing {

// One request as the server received it.
struct HttpRequest {
  std::string method;                         // "GET", "POST", ...
  std::string target;                         // as sent: "/v1/transit/keys/qel?x=1"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  // The value of the header `name` (any case), if sent.
  std::optional<std::string> header(std::string name) const;
};

// What the server sends back.
struct HttpReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

class HttpTestServer {
 public:
  // Listens on 127.0.0.1 and a port the system picks; `handler` runs on the server's thread.
  explicit HttpTestServer(HttpHandler handler);
  // Stops serving and waits for the server's thread.
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // The port the server listens on.
  int port() const;
  // "http://127.0.0.1:PORT".
  std::string address() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::testing
