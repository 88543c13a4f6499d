/*
 * Converts bytes to and from lower-case base32hex with no fill, moving bits through a 32-bit
 * buffer. The encoder adds eight bits per byte and takes out five per character; the decoder adds
 * five per character and takes out eight per byte. Bits above those still pending shift out of the
 * buffer's top and are never read.
 */
#include "codecs/src/base32hex.h"

#include <cstdint>

#include "codecs/src/debug_escape.h"

namespace qel {
namespace {

constexpr char k_base32hex_alphabet[] = "0123456789abcdefghijklmnopqrstuv";

// Upper-case letters give -1, so the decoder rejects them.
int value_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'v') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string encode_base32hex(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char b : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(b);
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(k_base32hex_alphabet[(buffer >> bits) & 31]);
    }
  }
  // Pending bits are zero-padded on the right: one byte 0xFF gives 'v', then its last three bits
  // 111 as 11100, 's'.
  if (bits > 0) out.push_back(k_base32hex_alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

TextResult<std::string> decode_base32hex(std::string_view text) {
  const auto bad_length = [&] {
    return text_error("invalid base32hex length " + std::to_string(text.size()));
  };
  // Lengths that leave 1, 3 or 6 characters over a group of eight cannot come from bytes.
  const std::size_t rest = text.size() % 8;
  if (rest == 1 || rest == 3 || rest == 6) return bad_length();
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int v = value_of(text[i]);
    if (v < 0) {
      return text_error("invalid base32hex character " +
                        debug_char(static_cast<unsigned char>(text[i])) + " at position " +
                        std::to_string(i));
    }
    buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // The bits left over must be zero: "vt" leaves 01 and fails, while "vs" leaves 00 and gives
  // 0xFF.
  if ((buffer & ((1u << bits) - 1)) != 0) return bad_length();
  return out;
}

}  // namespace qel
