#pragma once

// The HTTP client under the ledger transport, the image store and the block explorer: libcurl
// easy handles kept in one pool and shared by every request of the run, also concurrent ones
// (each request takes a handle, with its open connections, and puts it back). Requests carry
// only the headers their caller asks for plus the ones HTTP/1.1 needs (host, framing): the
// headers libcurl would add by itself (accept, content type, expect) are taken off.
// No time-out, retry or redirect of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  bool keep_error_replies = false;        // a reply of 400 and above comes back with its body
  std::optional<std::size_t> max_reply_bytes{};  // a longer body fails as a body error
};

// A reply whose status was below 400 (any status with `keep_error_replies`), with its whole
// body.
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

  // Sends `call` and waits for the whole reply. A reply of 400 to 599 fails with its status
  // (its body unread) unless the call keeps error replies; sending and body failures fail as
  // Request errors naming the URL.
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
