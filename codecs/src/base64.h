#pragma once

#include <string>
#include <string_view>

#include "codecs/src/text_error.h"

namespace qel {

// Standard base64 (RFC 4648 alphabet) with "=" fill to a multiple of four characters.
std::string encode_base64(std::string_view bytes);

// Standard base64 with optional "=" fill. Fails with "Invalid byte {}, offset {}.",
// "Invalid last symbol {}, offset {}." (byte value and offset in decimal) or
// "Encoded text cannot have a 6-bit remainder.". The empty text gives no bytes.
TextResult<std::string> decode_base64(std::string_view text);

// As decode_base64, but the text must come in whole groups of four characters, with its "="
// fill: other lengths fail with "Invalid padding". Key texts and Vault's answers are read so.
TextResult<std::string> decode_base64_padded(std::string_view text);

}  // namespace qel
