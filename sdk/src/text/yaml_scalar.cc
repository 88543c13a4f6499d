/*
 * Decides what a plain YAML scalar's text stands for, in two ways. resolve_plain_scalar picks a
 * kind and value for reading: null words, then booleans, then integers, then floats, and text for
 * anything else. is_yaml12_core_non_text only answers whether the core schema's patterns would
 * take the text for a non-text value. Integers go through resolve_integer, which strips a sign and
 * a radix prefix and sums the digits in 128 bits with parse_magnitude. Floats pass a grammar check
 * in resolve_float before strtod. is_zero_padded_digits keeps "0123" from reading as a number, and
 * the core check does not apply it, so writers can quote such text.
 */
#include "sdk/src/text/yaml_scalar.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace qel {
namespace {

using Kind = PlainScalar::Kind;

// Any radix other than 2, 8 or 10 is taken as 16; the callers pass only those four.
bool is_digit_of(char c, int radix) {
  if (radix == 2) return c == '0' || c == '1';
  if (radix == 8) return c >= '0' && c <= '7';
  if (radix == 10) return c >= '0' && c <= '9';
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character already accepted by is_digit_of; anything that is not 0-9 or a-f is treated
// as an uppercase hex letter.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Parses digits of a radix into a magnitude; `overflow` reports more than 128 bits.
bool parse_magnitude(std::string_view digits, int radix, unsigned __int128& out, bool& overflow) {
  // An empty run, as after a bare sign such as "+", is not a number.
  if (digits.empty()) return false;
  unsigned __int128 value = 0;
  overflow = false;
  const unsigned __int128 limit = ~static_cast<unsigned __int128>(0);
  for (const char c : digits) {
    if (!is_digit_of(c, radix)) return false;
    const auto d = static_cast<unsigned>(digit_value(c));
    // Sets overflow once value * radix + d would pass 2^128 - 1, for example hex 2^124 times 16;
    // the loop goes on, so a later non-digit still returns false.
    if (value > (limit - d) / static_cast<unsigned>(radix)) overflow = true;
    value = value * static_cast<unsigned>(radix) + d;
  }
  out = value;
  return true;
}

bool resolve_integer(std::string_view text, PlainScalar& out) {
  bool negative = false;
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  int radix = 10;
  // A prefix counts only with at least one character after it, so "0x" alone is read as decimal
  // and fails at the 'x'.
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'o' || rest[1] == 'b')) {
    radix = rest[1] == 'x' ? 16 : rest[1] == 'o' ? 8 : 2;
    rest.remove_prefix(2);
  } else if (is_zero_padded_digits(text)) {
    return false;
  }
  unsigned __int128 magnitude = 0;
  bool overflow = false;
  // A decimal past 128 bits returns false here and then goes to resolve_float, so 2^128 written
  // out reads as a Float near 3.4e38.
  if (!parse_magnitude(rest, radix, magnitude, overflow) || overflow) return false;
  // "-9223372036854775808" has magnitude 2^63 and lands in Signed as INT64_MIN, and "-0" gives
  // Signed 0.
  if (!negative && magnitude <= std::numeric_limits<std::uint64_t>::max()) {
    out.kind = Kind::Unsigned;
    out.unsigned_value = static_cast<std::uint64_t>(magnitude);
  } else if (negative && magnitude <= static_cast<unsigned __int128>(1) << 63) {
    out.kind = Kind::Signed;
    out.signed_value = static_cast<std::int64_t>(-static_cast<__int128>(magnitude));
  } else if (magnitude <= static_cast<unsigned __int128>(1) << 127 || !negative) {
    out.kind = Kind::BigInteger;
  } else {
    return false;
  }
  return true;
}

// Decimal float grammar: digits with an optional fraction, or a fraction alone, then an
// optional exponent. Only finite values count.
bool resolve_float(std::string_view text, PlainScalar& out) {
  std::string_view body = text;
  // A single leading '+' is dropped; a second sign after it refuses the text.
  if (!body.empty() && body[0] == '+') {
    body.remove_prefix(1);
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) return false;
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    out.kind = Kind::Float, out.float_value = HUGE_VAL;
    return true;
  }
  // These compare `text`, not `body`, so only the positive .inf forms accept a leading '+'.
  if (text == "-.inf" || text == "-.Inf" || text == "-.INF") {
    out.kind = Kind::Float, out.float_value = -HUGE_VAL;
    return true;
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    out.kind = Kind::Float, out.float_value = std::nan("");
    return true;
  }
  std::size_t i = 0;
  // The '-' stays inside `body`, so strtod sees "-1.5" with its sign.
  if (i < body.size() && body[i] == '-') ++i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++frac_digits;
  }
  // At least one digit is needed on one side of the point: "." and "-." are refused, while "1."
  // and ".5" are accepted.
  if (int_digits + frac_digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Any trailing rest, such as "1.5x", refuses the text.
  if (i != body.size()) return false;
  // strtod needs a terminated string, which a string_view does not give.
  const std::string copy(body);
  errno = 0;
  const double value = std::strtod(copy.c_str(), nullptr);
  // Overflow to infinity, as for "1e400", refuses the text, so it resolves as Text.
  if (!std::isfinite(value)) return false;
  out.kind = Kind::Float;
  out.float_value = value;
  return true;
}

// The length of the run of characters from `at` that `is_in` takes.
std::size_t run_length(std::string_view text, std::size_t at, bool (*is_in)(char)) {
  std::size_t n = 0;
  while (at + n < text.size() && is_in(text[at + n])) ++n;
  return n;
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool matches_core_decimal(std::string_view text) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const std::size_t whole = run_length(text, at, is_decimal_digit);
  at += whole;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = run_length(text, at + 1, is_decimal_digit);
    // A lone point, with or without a sign, is not a number.
    if (whole == 0 && fraction == 0) return false;
    at += 1 + fraction;
  } else if (whole == 0) {
    return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t exponent = run_length(text, at, is_decimal_digit);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

}  // namespace

bool is_yaml12_core_non_text(std::string_view text) {
  // Exact spellings only; a mix such as "tRUE" falls through to the number checks, which refuse
  // it.
  constexpr std::string_view k_words[] = {
      "", "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
      ".nan", ".NaN", ".NAN", ".inf", ".Inf", ".INF", "-.inf", "-.Inf", "-.INF", "+.inf",
      "+.Inf", "+.INF"};
  for (const std::string_view word : k_words) {
    if (text == word) return true;
  }
  // 0o [0-7]+ and 0x [0-9a-fA-F]+; [-+]? [0-9]+ is a decimal without a point.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
    const int radix = text[1] == 'o' ? 8 : 16;
    const auto digits = text.substr(2);
    // There is no size limit, so a 0o with any number of digits still counts.
    if (std::all_of(digits.begin(), digits.end(), [&](char c) { return is_digit_of(c, radix); })) {
      return true;
    }
  }
  // Decimal integers match here too, leading zeros included: "0123" is non-text for the core
  // schema, while resolve_plain_scalar reads it as Text.
  return matches_core_decimal(text);
}

bool is_zero_padded_digits(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  // "0" alone and a bare sign are not padded; "00" and "-07" are.
  if (text.size() < 2 || text[0] != '0') return false;
  for (const char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

PlainScalar resolve_plain_scalar(std::string_view text) {
  PlainScalar out;
  // Words are tried first, so "true" never reaches the number parsers. Integers come before
  // floats, so "10" is Unsigned, not Float 10.0.
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
    out.kind = Kind::Null;
  } else if (text == "true" || text == "True" || text == "TRUE") {
    out.kind = Kind::Bool, out.boolean = true;
  } else if (text == "false" || text == "False" || text == "FALSE") {
    out.kind = Kind::Bool, out.boolean = false;
  } else if (resolve_integer(text, out)) {
  } else if (!is_zero_padded_digits(text) && resolve_float(text, out)) {
  } else {
    // Anything else is Text, including "0123", "yes" and non-finite numbers such as "1e400".
    out.kind = Kind::Text;
  }
  return out;
}

}  // namespace qel
