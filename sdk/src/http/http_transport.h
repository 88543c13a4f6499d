#pragma once

// The HTTP client under the ledger transport, the image store and the block explorer: libcurl
// easy handles kept in one pool and shared by every request of the run, also concurrent ones
// (each request takes a handle, with its open connections, and puts it back). Requests carry
// only the headers their caller asks for plus the ones HTTP/1.1 needs (host, framing): the
// headers libcurl would add by itself (accept, content type, expect) are taken off.
// No time-out or redirect of its own. A GET is a read: when it went out on a kept connection and
// found no answer there, or an HTTP/2 server left it unprocessed, it is sent once more on a fresh
// connection, never a third time; nothing else is ever sent again (a connection that could not
// be opened is one attempt). Any other request may change something on the server (a
// transaction, an image): it goes on a fresh HTTP/1.1 connection, closed after its answer, and
// is never sent twice; once it went out, a reply that did not arrive whole ends the call
// ("connection lost after the request was sent"), also one whose final head never came (a
// status line alone, interim heads alone). Only a final 2xx reply of the server (not a
// proxy's answer to CONNECT) whose head ended at its empty line and whose body came whole is a
// success (over TLS a body that libcurl read up to the connection's end needs a close_notify:
// perform_transfer judges that for every libcurl road), a final 1xx included among the
// failures; status and length are libcurl's reading of the head. A reply that a gRPC server
// gave is a failure, and no body is read past its call's bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/src/input_bounds.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

enum class HttpMethod : std::uint8_t { Get, Post, Put };

// One request to send.
struct HttpCall {
  HttpMethod method = HttpMethod::Get;
  std::string url{};                      // absolute, as the caller formed it
  std::optional<std::string_view> body{};  // absent: no body and no length header
  bool content_length_header = false;     // sets "content-length" itself (the signed reads)
  std::vector<std::string> headers{};     // further "Name: value" lines, sent in this order
  bool https_only = false;                // any other scheme fails before anything is sent
  bool keep_error_replies = false;  // a reply outside 200 to 299 comes back with its body
  std::size_t max_reply_bytes = k_reply_bytes;  // a longer body fails, naming the bound
  bool read_body = true;  // false: a 2xx reply's body is left unread (the answer has none)
  // The server that may have applied a request that may change something, when its answer is
  // lost: named in the failure's line.
  AskedServer server = AskedServer::Other;
};

// A reply of 200 to 299 (any status with `keep_error_replies`), with its whole body.
struct HttpAnswer {
  std::uint16_t status = 0;
  std::string body;
};

class HttpTransport {
 public:
  // A client with the system's trusted roots.
  static std::shared_ptr<HttpTransport> new_();
  // A client that also trusts every certificate of `pem`; fails (a Request error, "builder
  // error") when `pem` holds no certificate.
  static Result<std::shared_ptr<HttpTransport>> new_with_root_pem(std::string_view pem);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Sends `call` and waits for the whole reply. A status outside 200 to 299 fails with that
  // status (its body unread) unless the call keeps error replies; a reply with a gRPC content
  // type or a "grpc-status" header fails whatever its status; a body longer than the call's
  // bound fails once the bound is reached (at once when libcurl's length of it is over it).
  // A 101 fails as soon as its head ends, also for a call that keeps error replies: no upgrade
  // is ever asked for, and what follows it is no HTTP reply. A reply whose final head never
  // ended or whose body was cut fails: a read with the status it saw, or as a broken answer;
  // after any method but GET, whatever came, with the line that says the call's `server` may
  // have applied the request. Every failure is a Request error naming the URL.
  Result<HttpAnswer> send(const HttpCall& call) const;

 private:
  class Impl;
  explicit HttpTransport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// `url` parsed and written back in its normal form ("HTTP://H:80/a" -> "http://h:80/a"), or a
// Request error "builder error" when it is no absolute http or https URL.
Result<std::string> normalize_http_url(std::string_view url);

}  // namespace qel
