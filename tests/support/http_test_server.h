#pragma once

// An HTTP/1.1 server of our own for tests, on 127.0.0.1 and a port the system picks, plain or
// over TLS. Every request goes to one handler, which sees method, target, headers and body and
// returns the status and body to send; connections stay open between requests as the client
// asks. With a WebSocket handler, upgrade requests are accepted and the connection is handed to
// it. Each connection runs on a thread of its own; stopping the server ends them all.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::test_support {

// One request as the server received it.
struct HttpRequest {
  std::string method;                         // "GET", "POST", ...
  std::string target;                         // as sent: "/v1/transit/keys/qel?x=1"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body{};

  // The value of the header `name` (any case), if sent.
  std::optional<std::string> header(std::string name) const;
};

// What the server sends back.
struct HttpReply {
  // 100 to 199: the only head there is, then the body with its length, then the connection
  // closes (a server that switched protocols unasked).
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";  // empty: no content type
  // Announces the whole body's length but sends only its first half, then closes.
  bool cut_short = false;
  // Further header lines, sent as they stand ("Location", "grpc-status", ...).
  std::vector<std::pair<std::string, std::string>> headers{};
  // After `body`, this many filler bytes, written in pieces while the client reads them and
  // announced in the length (or chunked); the connection closes after them.
  std::uint64_t filler_bytes = 0;
  // The body goes out in chunks, with no length announced.
  bool chunked = false;
  // No answer: the connection is reset (RST) once the request has been read.
  bool reset = false;
  // Only the head (status, content type, `headers`; no length), then nothing more: the
  // connection stays open until the client ends it or the server stops.
  bool silent_after_head = false;
  // No answer: the connection is closed (FIN) once the request has been read.
  bool close_unanswered = false;
  // Not empty: these bytes as they stand in place of the answer (a head that never ends, a head
  // that only libcurl's own reading makes sense of, part of a body), and nothing more; the
  // connection then closes cleanly (over TLS a close_notify, then a FIN), or as
  // `without_close_notify` says.
  std::string raw{};
  // The body goes out with neither a length nor chunks, after "Connection: close": the
  // connection's end ends it, cleanly (over TLS a close_notify, then a FIN).
  bool close_framed = false;
  // Over TLS, the connection of a close-framed body or of `raw` bytes ends with a FIN alone,
  // without close_notify: as when someone on the way cuts the answer where it pleases.
  bool without_close_notify = false;
  // After `raw` bytes the connection stays open, what comes on it read and dropped, until the
  // client ends it or the server stops: only the bytes themselves can end the answer.
  bool open_after_raw = false;
  // What becomes of a kept connection after the answer, which does not say "Connection: close"
  // (as balancers and proxies that drop idle connections do).
  enum class AfterAnswer {
    Keep,             // kept, as the client asks
    Close,            // closed (FIN) right after the answer
    DropNextRequest,  // the next request on it is read, then the connection closes unanswered:
                      // the client wrote to a connection the server had already given up
  };
  AfterAnswer after_answer = AfterAnswer::Keep;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// One accepted WebSocket connection, for a handler to talk on with blocking calls from the
// connection's thread. Calls after the connection has ended fail (false / nothing).
class WsPeer {
 public:
  virtual ~WsPeer() = default;
  // The next binary or text message's payload; nothing once the connection has ended.
  virtual std::optional<std::string> read() = 0;
  // Sends one message.
  virtual bool write_binary(std::string_view payload) = 0;
  virtual bool write_text(std::string_view payload) = 0;
  // Sends a ping carrying `payload`.
  virtual bool ping(std::string_view payload) = 0;
  // The closing handshake (waits for the client's answer, noting pongs that come first).
  virtual void close() = 0;
  // Drops the connection at once, without closing handshake (the client sees a reset).
  virtual void reset() = 0;
  // Sends `bytes` as they are (through TLS when the connection has it): for frames that break
  // the protocol, which the WebSocket layer would never send.
  virtual bool write_raw(std::string_view bytes) = 0;
  // Sends a close frame (code 1000) and closes the TCP connection at once: no waiting for the
  // client's answer and, over TLS, no close_notify.
  virtual void close_abruptly() = 0;
  // Reads nothing more and waits until the client ends the TCP connection (true) or `bound_ms`
  // passes (false). The connection is of no further use.
  virtual bool wait_for_client_to_end(int bound_ms) = 0;
  // The payloads of the pongs received so far.
  virtual std::vector<std::string> pongs() const = 0;
  // Reads until a pong arrives or `bound_ms` passes, then stops reading for good: for a client
  // that sends nothing else. The connection is of no further use.
  virtual std::vector<std::string> wait_for_pong(int bound_ms) = 0;
  // `stop` runs when the server stops while this connection is open, from another thread: a
  // handler blocked on something other than the connection uses it to wake up.
  virtual void on_server_stop(std::function<void()> stop) = 0;
};

// The handler of accepted WebSocket connections: the upgrade request, then the connection.
using WsHandler = std::function<void(const HttpRequest& upgrade, WsPeer& peer)>;

// The server's TLS identity, as PEM.
struct TlsIdentity {
  std::string certificate_chain;
  std::string private_key;
};

struct HttpTestServerOptions {
  int port = 0;                       // 0: the system picks one
  std::optional<TlsIdentity> tls{};   // absent: plain HTTP
  WsHandler ws_handler{};             // absent: upgrade requests go to the HTTP handler
  // Sees each request that is read and dropped unanswered (AfterAnswer::DropNextRequest), which
  // the handler never sees.
  std::function<void(const HttpRequest&)> on_dropped{};
};

class HttpTestServer {
 public:
  // Listens on 127.0.0.1 and a port the system picks; `handler` runs on connection threads.
  explicit HttpTestServer(HttpHandler handler);
  HttpTestServer(HttpHandler handler, HttpTestServerOptions options);
  // Stops serving, ends every connection and waits for their threads.
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  // The port the server listens on.
  int port() const;
  // "http://127.0.0.1:PORT" ("https://..." with TLS).
  std::string address() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::test_support
