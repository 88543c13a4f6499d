/*
 * Encodes name and value pairs into one form-urlencoded string, byte by byte, appending every
 * piece to a single output buffer.
 */
#include "sdk/src/grpc/form_urlencoded.h"

namespace qel {
namespace {

bool is_kept(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' || byte == '_';
}

void append_encoded(std::string_view text, std::string& out) {
  constexpr char k_hex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_kept(byte)) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      // High half then low half, upper case: the byte 0x2F gives "%2F".
      out += k_hex[byte >> 4];
      out += k_hex[byte & 0x0f];
    }
  }
}

}  // namespace

std::string to_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // The separator goes before every pair but the first, so an empty list gives an empty string,
    // while two pairs with empty names and values give "=&=".
    if (!out.empty()) out += '&';
    append_encoded(name, out);
    out += '=';
    append_encoded(value, out);
  }
  return out;
}

}  // namespace qel
