/*
 * Parses an unsigned integer in a given radix up to a bound, failing with the standard integer
 * parser's messages.
 */
#include "qel_cli/src/utils/parse_integer.h"

namespace qel::cli {
namespace {

int digit_value(char c, unsigned radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // Letters count in either case but only below the radix, so 'a' is an invalid digit in base 10.
  return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

}  // namespace

tl::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max,
                                                        unsigned radix) {
  if (text.empty()) return tl::unexpected(std::string("cannot parse integer from empty string"));
  // A lone "+" is kept and then fails as an invalid digit.
  if (text.front() == '+' && text.size() > 1) text.remove_prefix(1);
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return tl::unexpected(std::string("invalid digit found in string"));
    // Tests before multiplying that value * radix + digit stays within max, so nothing overflows:
    // with max 255, value 25 and digit 6, (255 - 6) / 10 = 24 is below 25, rejecting 256.
    if (value > (max - static_cast<std::uint64_t>(digit)) / radix) {
      return tl::unexpected(std::string("number too large to fit in target type"));
    }
    value = value * radix + static_cast<std::uint64_t>(digit);
  }
  return value;
}

}  // namespace qel::cli
