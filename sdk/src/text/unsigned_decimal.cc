/*
 * Parses an unsigned decimal one digit at a time, checking for overflow before each step.
 */
#include "sdk/src/text/unsigned_decimal.h"

#include <limits>

namespace qel {

TextResult<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (text.empty()) return text_error("cannot parse integer from empty string");
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  // A lone "+" has no digit to read: the sign itself is the bad digit.
  if (digits.empty()) return text_error("invalid digit found in string");
  constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return text_error("invalid digit found in string");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit exceeds the maximum exactly when value > (max - digit) / 10: at value
    // 1844674407370955161, digit 5 still fits and gives the maximum, while 6 fails.
    if (value > (k_max - digit) / 10) return text_error("number too large to fit in target type");
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace qel
