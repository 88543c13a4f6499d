/*
 * Encodes bytes as padded standard base64 and decodes it with optional fill. The decoder first
 * checks every character before the last chunk of up to eight against a lookup table. It then
 * gathers the last chunk's six-bit values into the top of a 64-bit word, where misplaced fill and
 * nonzero spare bits are judged. Bytes are produced only after every check passes.
 */
#include "codecs/src/base64.h"

#include <array>
#include <cstdint>

namespace qel {
namespace {

constexpr char k_base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t k_invalid = 0xFF;
constexpr char k_pad = '=';

// Maps each byte value to its six-bit value; every other byte, the fill '=' included, maps to
// k_invalid.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = k_invalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(k_base64_alphabet[i])] = i;
  return table;
}
constexpr auto k_table = make_table();

tl::unexpected<TextError> invalid_byte(std::size_t offset, unsigned char b) {
  return text_error("Invalid byte " + std::to_string(b) + ", offset " + std::to_string(offset) +
                    ".");
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, written as four six-bit indexes from the top.
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(k_base64_alphabet[(v >> 18) & 63]);
    out.push_back(k_base64_alphabet[(v >> 12) & 63]);
    out.push_back(k_base64_alphabet[(v >> 6) & 63]);
    out.push_back(k_base64_alphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = at(i) << 16;
    out.push_back(k_base64_alphabet[(v >> 18) & 63]);
    out.push_back(k_base64_alphabet[(v >> 12) & 63]);
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
    out.push_back(k_base64_alphabet[(v >> 18) & 63]);
    out.push_back(k_base64_alphabet[(v >> 12) & 63]);
    out.push_back(k_base64_alphabet[(v >> 6) & 63]);
    out.push_back(k_pad);
  }
  return out;
}

// The decoder reads whole chunks of eight characters first and then the last (possibly
// partial) chunk, where fill is allowed; the order of the checks below is the order in which
// faults are reported.
TextResult<std::string> decode_base64(std::string_view text) {
  const std::size_t n = text.size();
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // A text of 4k+1 characters always fails; its last character is checked first, so a bad byte
  // there is reported as such rather than as a length fault.
  if (n % 4 == 1) {
    const unsigned char last = byte(n - 1);
    if (last != k_pad && k_table[last] == k_invalid) return invalid_byte(n - 1, last);
    return text_error("Encoded text cannot have a 6-bit remainder.");
  }
  const std::size_t chunks = (n + 7) / 8;
  // The last chunk starts at the last multiple of eight below the length: 12 characters give a
  // tail of 8..11, 16 give 8..15, and none give none.
  const std::size_t leftover_start = chunks == 0 ? 0 : (chunks - 1) * 8;
  for (std::size_t i = 0; i < leftover_start; ++i) {
    if (k_table[byte(i)] == k_invalid) return invalid_byte(i, byte(i));
  }

  std::uint64_t bits = 0;
  std::size_t morsels = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  unsigned char last_symbol = 0;
  for (std::size_t k = leftover_start; k < n; ++k) {
    const std::size_t i = k - leftover_start;
    const unsigned char b = byte(k);
    if (b == k_pad) {
      // Fill after zero or one character of a group of four is misplaced.
      if (i % 4 < 2) return invalid_byte(leftover_start + (padding > 0 ? first_padding : i), b);
      if (padding == 0) first_padding = i;
      ++padding;
      continue;
    }
    // A symbol after fill is reported at the first fill, so "QQ==QQ==" fails at offset 2.
    if (padding > 0) return invalid_byte(leftover_start + first_padding, k_pad);
    last_symbol = b;
    const std::uint8_t morsel = k_table[b];
    if (morsel == k_invalid) return invalid_byte(k, b);
    // Each six-bit value fills the next slot down from the word's top, the first at bits 63..58.
    bits |= static_cast<std::uint64_t>(morsel) << (64 - (morsels + 1) * 6);
    ++morsels;
  }
  std::size_t ready = 0;
  // Whole bytes the tail carries: two characters give 12 bits, so 8 are ready and 4 spare; counts
  // 1 and 5 leave a lone six-bit value and fail.
  switch (morsels) {
    case 0: ready = 0; break;
    case 2: ready = 8; break;
    case 3: ready = 16; break;
    case 4: ready = 24; break;
    case 6: ready = 32; break;
    case 7: ready = 40; break;
    case 8: ready = 48; break;
    default: return text_error("Encoded text cannot have a 6-bit remainder.");
  }
  const std::uint64_t mask = ready == 0 ? ~0ULL : (~0ULL >> ready);
  // The spare bits must be zero: "QR" gives 'A' with 0001 spare and fails at offset 1, symbol 82.
  if ((bits & mask) != 0) {
    return text_error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                      std::to_string(leftover_start + morsels - 1) + ".");
  }

  std::string out;
  out.reserve(n / 4 * 3 + 3);
  // The groups before the tail were validated above, so each lookup here is a six-bit value.
  for (std::size_t i = 0; i + 4 <= leftover_start; i += 4) {
    const std::uint32_t v = (k_table[byte(i)] << 18) | (k_table[byte(i + 1)] << 12) |
                            (k_table[byte(i + 2)] << 6) | k_table[byte(i + 3)];
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
  }
  for (std::size_t i = 0; i < ready / 8; ++i) {
    // Tail bytes are taken from the top of the word down.
    out.push_back(static_cast<char>(bits >> (56 - 8 * i)));
  }
  return out;
}

TextResult<std::string> decode_base64_padded(std::string_view text) {
  // Checked after the characters, so a bad character is reported as such.
  auto bytes = decode_base64(text);
  if (bytes && text.size() % 4 != 0) return text_error("Invalid padding");
  return bytes;
}

}  // namespace qel
