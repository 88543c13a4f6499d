#pragma once

// Byte strings written as hex in tests, so that expected encodings read like a wire dump.

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::protos::testing {

// Lower-case hex of every byte, no separators.
inline std::string to_hex(std::string_view bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    out += k_digits[byte >> 4];
    out += k_digits[byte & 0x0f];
  }
  return out;
}

// The bytes of a hex text; spaces are ignored so that dumps can be grouped by field.
inline std::string from_hex(std::string_view hex) {
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
  };
  std::string out;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    if (high < 0) {
      high = nibble(c);
    } else {
      out += static_cast<char>(high * 16 + nibble(c));
      high = -1;
    }
  }
  return out;
}

}  // namespace qel::protos::testing
