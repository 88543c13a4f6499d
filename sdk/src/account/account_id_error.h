#pragma once

#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

namespace qel {

// Why a text, a byte string or a set of indexes is not an account id. One byte; no cause.
enum class AccountIdError : std::uint8_t {
  MissingRoot,
  InvalidDepth,
  IndexRange,
  InvalidSpecialBits,
  NotIssuance,
  NotLeaf,
  InvalidLen,
};

// The user text of the error ("invalid length for raw ID byte slice" for InvalidLen).
std::string_view to_string(AccountIdError error);

// The diagnostic form: the bare variant name ("InvalidLen").
std::string_view debug_string(AccountIdError error);

// An account-id value or the check that refused it.
template <class T>
using AccountIdResult = tl::expected<T, AccountIdError>;

}  // namespace qel
