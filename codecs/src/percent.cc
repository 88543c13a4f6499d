/*
 * Decodes percent escapes leniently and encodes one path segment, escaping each byte outside the
 * unreserved set as uppercase hex.
 */
#include "codecs/src/percent.h"

#include "codecs/src/hex.h"

namespace qel {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it, or too near the end, is copied as it stands: "%zz"
    // stays "%zz".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::optional<std::string> encode_path_segment(std::string_view segment) {
  // These are refused: escaping leaves them unchanged, and none stands as an ordinary segment.
  if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
  constexpr char k_hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (const unsigned char c : segment) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      // A space (0x20) becomes "%20".
      out += '%';
      out += k_hex[c >> 4];
      out += k_hex[c & 0x0f];
    }
  }
  return out;
}

}  // namespace qel
