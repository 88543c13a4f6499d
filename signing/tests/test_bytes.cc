/*
 * Converts between bytes and lowercase hex text for test vectors. from_hex reads two digits at a
 * time and throws on an odd length. to_hex writes each byte's high nibble and then its low nibble.
 */
#include "signing/tests/test_bytes.h"

#include <cstdlib>
#include <stdexcept>

namespace qel::signing {

std::string from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(k_digits[byte >> 4]);
    hex.push_back(k_digits[byte & 0xf]);
  }
  return hex;
}

}  // namespace qel::signing
