#pragma once

#include <string>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// A bank's country: empty, or exactly two capital letters A to Z as received.
class CountryCode {
 public:
  CountryCode() = default;
  // InvalidTransaction for any other text; nothing is trimmed or case-folded.
  static Result<CountryCode> try_from(std::string text);
  const std::string& value() const { return value_; }
  friend bool operator==(const CountryCode&, const CountryCode&) = default;

 private:
  explicit CountryCode(std::string text) : value_(std::move(text)) {}
  std::string value_;
};

// Written as its text; read with the same rule (the error is the rule's message).
constexpr auto describe(Tag<CountryCode>) {
  return as_checked_newtype_text<CountryCode>("CountryCode", "a string");
}

}  // namespace qel
