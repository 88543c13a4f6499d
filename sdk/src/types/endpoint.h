#pragma once

#include <string>
#include <string_view>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// A bank's integration endpoint: empty, or an absolute URL with a scheme and a host. Holds the
// received text, not a normalised form.
class Endpoint {
 public:
  Endpoint() = default;
  // InvalidTransaction when the text does not parse as a URL (WHATWG rules), or has no scheme
  // or no host (a bare domain; mailto:...).
  static Result<Endpoint> try_from(std::string text);
  const std::string& value() const { return value_; }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;

 private:
  explicit Endpoint(std::string text) : value_(std::move(text)) {}
  std::string value_;
};

// What the WHATWG URL rules make of a text (without international domain name mapping: other
// non-ASCII host text is accepted as it is).
struct UrlCheck {
  enum class Kind {
    HasHost,  // an absolute URL with a non-empty host
    NoHost,   // an absolute URL without a host ("mailto:x", "localhost:8080", "file:///x")
    Invalid,  // no URL at all; `reason` says why
  };
  Kind kind = Kind::HasHost;
  // "relative URL without a base", "empty host", "invalid port number", "invalid IPv4 address",
  // "invalid IPv6 address" or "invalid domain character".
  std::string reason;
};
UrlCheck check_url(std::string_view text);

// Whether `text` parses as an absolute URL with a non-empty host.
bool is_url_with_host(std::string_view text);

// Written as its text; read with the same rule (the error is the rule's message).
constexpr auto describe(Tag<Endpoint>) {
  return as_checked_newtype_text<Endpoint>("Endpoint", "a string");
}

}  // namespace qel
