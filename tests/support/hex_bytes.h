#pragma once

// Byte strings written as hex in tests, so that expected encodings read like a wire dump.

#include <string>
#include <string_view>

#include "codecs/src/hex.h"

namespace qel::test_support {

// Lower-case hex of every byte, no separators.
inline std::string to_hex(std::string_view bytes) { return encode_hex(bytes); }

// The bytes of a hex text; spaces are ignored so that dumps can be grouped by field. A fixture
// that is not hex throws, which fails the test that holds it.
inline std::string from_hex(std::string_view hex) {
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits.push_back(c);
  }
  return decode_hex(digits).value();
}

}  // namespace qel::test_support
