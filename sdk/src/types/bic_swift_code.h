#pragma once

#include <regex>
#include <string>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// The pattern of a BIC/SWIFT code: six capital letters, two capitals or digits, optionally three
// more (8 or 11 characters in all).
inline constexpr const char* BIC_REGEX = "^[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?$";

// BIC_REGEX compiled once, on first use, shared read-only from then on.
const std::regex& bic_regex();

// A bank's BIC/SWIFT code: empty, or a text matching BIC_REGEX exactly as received.
class BicSwiftCode {
 public:
  BicSwiftCode() = default;
  // InvalidTransaction for any other text; nothing is trimmed or case-folded.
  static Result<BicSwiftCode> try_from(std::string text);
  const std::string& value() const { return value_; }
  friend bool operator==(const BicSwiftCode&, const BicSwiftCode&) = default;

 private:
  explicit BicSwiftCode(std::string text) : value_(std::move(text)) {}
  std::string value_;
};

// Written as its text; read with the same rule (the error is the rule's message).
constexpr auto describe(Tag<BicSwiftCode>) {
  return as_checked_newtype_text<BicSwiftCode>("BicSwiftCode", "a string");
}

}  // namespace qel
