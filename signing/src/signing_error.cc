#include "signing/src/signing_error.h"

#include <fmt/format.h>

namespace qel::signing {

SigningError::SigningError(Kind kind, std::error_code io_error, std::string text)
    : kind_(kind), io_error_(io_error), text_(std::move(text)) {}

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
      return "io error: " + io_error_.message();
    case Kind::KeyInvalid:
      return "key invalid: " + text_;
  }
  return "internal";
}

std::string SigningError::debug_string() const {
  switch (kind_) {
    case Kind::Internal:
      return "Internal";
    case Kind::MalFormedSignature:
      return "MalFormedSignature";
    case Kind::Io:
      return fmt::format("Io(Os {{ code: {}, message: {} }})", io_error_.value(),
                         quote(io_error_.message()));
    case Kind::KeyInvalid:
      return fmt::format("KeyInvalid({})", quote(text_));
  }
  return "Internal";
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace qel::signing
