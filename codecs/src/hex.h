#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "codecs/src/text_error.h"

namespace qel {

// The value of one hex digit of either case, or -1 for any other character.
int hex_digit_value(char c);

// Bytes as lower-case hex, two digits per byte.
std::string encode_hex(std::string_view bytes);

// Hex text (either case) to bytes. Fails with "Odd number of digits" (checked first) or
// "Invalid character 'c' at position n" for the first non-hex character.
TextResult<std::string> decode_hex(std::string_view text);

// As decode_hex, for exactly `size` bytes: an even length other than 2 x size fails with
// "Invalid string length", before any character is looked at.
TextResult<std::string> decode_hex_exact(std::string_view text, std::size_t size);

}  // namespace qel
