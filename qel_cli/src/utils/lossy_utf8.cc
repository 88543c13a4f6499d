#include "qel_cli/src/utils/lossy_utf8.h"

#include "sdk/src/text/utf8.h"

namespace qel::cli {

std::string to_lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Char c = decode_utf8(bytes, at);
    if (c.valid) {
      text.append(bytes.substr(at, c.size));
    } else {
      append_utf8(text, U'\uFFFD');
    }
    at += c.size;
  }
  return text;
}

}  // namespace qel::cli
