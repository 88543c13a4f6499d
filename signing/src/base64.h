#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::signing {

// Standard base64 (RFC 4648 alphabet with "+" and "/") with "=" fill.
std::string encode_base64(std::string_view bytes);
// Decodes standard base64 with its "=" fill; nothing for any other text (white space included).
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace qel::signing
