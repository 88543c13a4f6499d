/*
 * Encodes bytes as lower-case hex and decodes hex of either case. Both decoders check the length
 * first and then share one pair-by-pair loop that stops at the first bad digit.
 */
#include "codecs/src/hex.h"

#include "codecs/src/debug_escape.h"

namespace qel {
namespace {

constexpr char k_digits[] = "0123456789abcdef";

// The offending byte is shown as the character of the same number, as the decoder sees bytes.
TextError invalid_character(unsigned char c, std::size_t at) {
  return {"Invalid character " + debug_char(c) + " at position " + std::to_string(at)};
}

// Reads text[i + 1] for every even i, so callers must pass an even length.
TextResult<std::string> decode_pairs(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = static_cast<unsigned char>(text[i]);
    const auto low = static_cast<unsigned char>(text[i + 1]);
    const int h = hex_digit_value(static_cast<char>(high));
    // The high digit's position is i and the low one's i + 1: "0g" fails at position 1.
    if (h < 0) return tl::unexpected(invalid_character(high, i));
    const int l = hex_digit_value(static_cast<char>(low));
    if (l < 0) return tl::unexpected(invalid_character(low, i + 1));
    // "aF" gives 0xAF.
    out.push_back(static_cast<char>((h << 4) | l));
  }
  return out;
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string encode_hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto v = static_cast<unsigned char>(b);
    // High nibble first: 0x5C gives "5c".
    out.push_back(k_digits[v >> 4]);
    out.push_back(k_digits[v & 0x0F]);
  }
  return out;
}

TextResult<std::string> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return text_error("Odd number of digits");
  return decode_pairs(text);
}

TextResult<std::string> decode_hex_exact(std::string_view text, std::size_t size) {
  if (text.size() % 2 != 0) return text_error("Odd number of digits");
  // A 32-byte value needs exactly 64 digits.
  if (text.size() != size * 2) return text_error("Invalid string length");
  return decode_pairs(text);
}

}  // namespace qel
