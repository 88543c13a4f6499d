#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

// What a plain (unquoted, untagged) YAML scalar reads as. Quoted scalars are always text.
struct PlainScalar {
  enum class Kind { Null, Bool, Unsigned, Signed, BigInteger, Float, Text };
  Kind kind = Kind::Text;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
};

// Resolves a plain scalar: null ("", ~, null, Null, NULL), booleans (true/True/TRUE and the
// false forms), integers (decimal without leading zeros, 0x / 0o / 0b, optional sign) and finite
// decimal floats (.inf and .nan forms too). A run of digits with a leading zero ("0123") is text.
PlainScalar resolve_plain_scalar(std::string_view text);

// Whether the YAML 1.2 core schema's expressions take the plain scalar `text` for null, a
// boolean, an integer or a float, whatever the number's size: `1e400` is a float there, though
// no finite one, and `0o` with fifty digits an integer (past 128 bits).
bool is_yaml12_core_non_text(std::string_view text);

// Whether a text of digits (after an optional sign) starts with a zero and has more digits:
// YAML reads it as text, and the writers quote it so no reader takes it for a number.
bool is_zero_padded_digits(std::string_view text);

}  // namespace qel
