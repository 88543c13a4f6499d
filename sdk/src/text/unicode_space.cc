/*
 * Tests code points for Unicode white space and trims it from both ends of UTF-8 text, decoding
 * whole characters so no character is cut apart.
 */
#include "sdk/src/text/unicode_space.h"

#include "codecs/src/utf8.h"

namespace qel {

bool is_unicode_space(char32_t code) {
  switch (code) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return code >= 0x2000 && code <= 0x200A;
  }
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8(text, begin);
    // Undecodable bytes count as text, so they stop the trim and are kept.
    if (!c.valid || !is_unicode_space(c.code)) break;
    begin += c.size;
  }
  std::size_t end = begin;
  // Walk forward so multi-byte characters are never split; remember the last non-space end.
  for (std::size_t i = begin; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    i += c.size;
    if (!c.valid || !is_unicode_space(c.code)) end = i;
  }
  // Text made only of white space leaves end equal to begin, giving an empty view.
  return text.substr(begin, end - begin);
}

}  // namespace qel
