/*
 * Defines a signing error as a kind plus an optional OS error code or text, with factories for
 * each kind. It renders in two forms: `to_string` gives a short human message and `debug_string`
 * gives a structured form with escaped text.
 */
#include "signing/src/signing_error.h"

#include <fmt/format.h>

#include "codecs/src/debug_escape.h"
#include "codecs/src/os_error_text.h"

namespace qel::signing {

SigningError::SigningError(Kind kind, std::error_code io_error, std::string text)
    : kind_(kind), io_error_(io_error), text_(std::move(text)) {}

// Kinds that carry no detail leave both the error code and the text empty.
SigningError SigningError::internal() { return SigningError(Kind::Internal, {}, {}); }

SigningError SigningError::malformed_signature() {
  return SigningError(Kind::MalFormedSignature, {}, {});
}

SigningError SigningError::io(std::error_code error) { return SigningError(Kind::Io, error, {}); }

SigningError SigningError::key_invalid(std::string text) {
  return SigningError(Kind::KeyInvalid, {}, std::move(text));
}

std::string SigningError::to_string() const {
  switch (kind_) {
    case Kind::Internal:
      return "internal";
    case Kind::MalFormedSignature:
      return "malformed signature";
    case Kind::Io:
      // Only `Io` uses `io_error_`, and only `KeyInvalid` uses `text_`. The other fields stay
      // empty for the other kinds.
      return "io error: " + os_error_text(io_error_);
    case Kind::KeyInvalid:
      return "key invalid: " + text_;
  }
  // This is reached only when `kind_` holds a value outside the enumerators. Such a value is
  // reported as internal.
  return "internal";
}

std::string SigningError::debug_string() const {
  switch (kind_) {
    case Kind::Internal:
      return "Internal";
    case Kind::MalFormedSignature:
      return "MalFormedSignature";
    case Kind::Io:
      // The doubled braces print literal braces, giving for example `Io(Os { code: 2, message: "…"
      // })` with the message escaped by `qel::debug_string`.
      return fmt::format("Io(Os {{ code: {}, message: {} }})", io_error_.value(),
                         qel::debug_string(io_error_.message()));
    case Kind::KeyInvalid:
      return fmt::format("KeyInvalid({})", qel::debug_string(text_));
  }
  return "Internal";
}

}  // namespace qel::signing
