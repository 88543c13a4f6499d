#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace qel::signing {

// The error of the signing library; the ledger client carries it unchanged.
class SigningError {
 public:
  // The variants, in their declared order.
  enum class Kind { Internal, MalFormedSignature, Io, KeyInvalid };

  // An internal failure, already logged where it happened.
  static SigningError internal();
  // A signature of the wrong shape (reported by the transaction path).
  static SigningError malformed_signature();
  // A system I/O failure, such as writing a key file.
  static SigningError io(std::error_code error);
  // A key that cannot do what was asked; `text` says why.
  static SigningError key_invalid(std::string text);

  // Which variant this is.
  Kind kind() const { return kind_; }
  // The I/O error of an `Io` error (the cause); empty for the other kinds.
  const std::error_code& io_error() const { return io_error_; }
  // The text of a `KeyInvalid` error; empty for the other kinds.
  const std::string& text() const { return text_; }

  // The display text: "internal", "malformed signature", "io error: {}" (the system's text, as
  // in "No such file or directory (os error 2)"), "key invalid: {}".
  std::string to_string() const;
  // The diagnostic form: `Internal`, `Io(Os { code: 2, message: "..." })`, `KeyInvalid("...")`.
  std::string debug_string() const;

  friend bool operator==(const SigningError&, const SigningError&) = default;

 private:
  SigningError(Kind kind, std::error_code io_error, std::string text);

  Kind kind_;
  std::error_code io_error_;
  std::string text_;
};

// A value of the signing library, or its error.
template <class T>
using Result = tl::expected<T, SigningError>;

}  // namespace qel::signing
