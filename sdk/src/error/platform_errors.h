#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/src/error/error_cause.h"

namespace qel {

// The failures of the facilities below the ledger client, as the transports report them: each
// keeps the facility's own text and the causes it reports, tagged for `QelError::get_message`.

// Setting up the gRPC channel failed.
struct TransportError {
  std::string text;
  CauseChain causes;
  friend bool operator==(const TransportError&, const TransportError&) = default;
};

// A request of the HTTP client failed: connection, TLS, a reply status outside 200 to 299, a
// gRPC server's reply, the body.
struct HttpError {
  std::string text;
  CauseChain causes;
  std::optional<std::uint16_t> status;  // the reply's status code, when there was a reply
  std::optional<std::size_t> size_bound{};  // the bound that the reply body went over
  bool is_invalid_request = false;  // refused before sending: the request itself is invalid
  friend bool operator==(const HttpError&, const HttpError&) = default;
};

// A WebSocket observation stream failed (TLS errors included).
struct WsError {
  std::string text;
  CauseChain causes;
  friend bool operator==(const WsError&, const WsError&) = default;
};

// The system clock reads earlier than the UNIX epoch.
struct SystemTimeError {
  std::string text;
  friend bool operator==(const SystemTimeError&, const SystemTimeError&) = default;
};

}  // namespace qel
