#pragma once

// What a create handler gives back.

#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "sdk/src/error/qel_error.h"

namespace qel::create {

// Why a create command failed: the ledger client's error, kept whole so that the final report
// can show its short message, or a plain message of the command's own.
using Failure = std::variant<QelError, std::string>;

// A handler's result: success or its one failure.
template <class T = void>
using Outcome = tl::expected<T, Failure>;

// Fails an Outcome with a ledger-client error or a plain message.
inline tl::unexpected<Failure> failed(QelError error) {
  return tl::unexpected(Failure(std::move(error)));
}
inline tl::unexpected<Failure> failed(std::string message) {
  return tl::unexpected(Failure(std::move(message)));
}

}  // namespace qel::create
