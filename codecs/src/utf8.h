#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

// One code point read from UTF-8 text.
struct Utf8Char {
  char32_t code = 0;
  std::size_t size = 1;  // bytes taken; 1 for an invalid byte
  bool valid = true;     // false: `code` is U+FFFD standing for one bad byte
};

// Reads the code point that starts at byte `at` of `text` (at < text.size()).
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// Appends the UTF-8 encoding of `code`.
void append_utf8(std::string& out, char32_t code);

// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace qel
