#pragma once

#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// Reads "[0x1, 0xab]": white space around the text and around each element is ignored; each
// element is "0x" and at most two hex digits. Fails with "not a valid hex array: '{text}'" or the
// integer parser's message.
CliResult<std::string> vec_from_hex_array(std::string_view text);

// Reads "[1, 171]": the same shape with decimal bytes 0 to 255. Fails with "not a valid int
// array: '{text}'" or the integer parser's message ("[]" has one empty element).
CliResult<std::string> vec_from_int_array(std::string_view text);

}  // namespace qel::cli
