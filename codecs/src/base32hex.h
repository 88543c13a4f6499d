#pragma once

#include <string>
#include <string_view>

#include "codecs/src/text_error.h"

namespace qel {

// Bytes as lower-case base32hex ("0123456789abcdefghijklmnopqrstuv"), no fill: five bits per
// character from the most significant bit of the first byte, the last character zero-padded.
// Texts sort like the bytes they encode.
std::string encode_base32hex(std::string_view bytes);

// The inverse of encode_base32hex. Fails with "invalid base32hex character 'c' at position n"
// for a character outside the lower-case alphabet, and with "invalid base32hex length n" when
// the text cannot come from whole bytes or its spare low bits are not zero.
TextResult<std::string> decode_base32hex(std::string_view text);

}  // namespace qel
