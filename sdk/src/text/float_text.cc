/*
 * Turns a double into decimal text in three layouts: std::to_chars supplies the shortest
 * round-trip digits, split into sign, digit string and point position, which are then written
 * plainly or with an exponent.
 */
#include "sdk/src/text/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace qel {
namespace {

// A finite value as its shortest round-trip digits: value = 0.digits x 10^point (sign apart).
struct Digits {
  bool negative = false;
  std::string digits;
  int point = 0;
};

Digits shortest_digits(double value) {
  char buffer[64];
  // With no precision given, scientific to_chars writes the shortest digits that read back as the
  // same double, e.g. 0.25 as "2.5e-01".
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  Digits out;
  if (!text.empty() && text[0] == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  for (const char c : text.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  // The exponent places the first digit, so point is one more: "2.5e-01" gives digits "25" and
  // point 0.
  out.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  return out;
}

// Digits without an exponent, always with a fractional part.
std::string plain_layout(const Digits& d) {
  const int n = static_cast<int>(d.digits.size());
  std::string out = d.negative ? "-" : "";
  if (d.point >= n) {
    out += d.digits + std::string(static_cast<std::size_t>(d.point - n), '0') + ".0";
  } else if (d.point > 0) {
    out += d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
           d.digits.substr(static_cast<std::size_t>(d.point));
  } else {
    // For point 0 or below, -point zeros follow "0.": digits "15" with point -6 give "0.00000015".
    out += "0." + std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
  }
  return out;
}

// "1e20", "1.5e-7".
std::string exponent_layout(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  out += d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  return out + "e" + std::to_string(d.point - 1);
}

std::string non_finite(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "inf" : "-inf";
}

}  // namespace

std::string format_float_shortest(double value) {
  const Digits d = shortest_digits(value);
  // Point -4 to 16 stays plain: 1e-5 has point -4 and prints "0.00001", while 1e16 has point 17
  // and prints "1e16".
  if (d.point > -5 && d.point <= 16) return plain_layout(d);
  return exponent_layout(d);
}

std::string format_float_plain(double value) {
  if (!std::isfinite(value)) return non_finite(value);
  return plain_layout(shortest_digits(value));
}

std::string format_float_debug(double value) {
  if (!std::isfinite(value)) return non_finite(value);
  const double magnitude = std::fabs(value);
  // Zero is kept out of the exponent branch, since its magnitude is below 1e-4; it prints "0.0".
  if (value != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    return exponent_layout(shortest_digits(value));
  }
  return plain_layout(shortest_digits(value));
}

}  // namespace qel
