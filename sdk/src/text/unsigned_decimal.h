#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/src/text/text_error.h"

namespace qel {

// An unsigned 64-bit number written in decimal: an optional "+", then digits only. Fails with
// "cannot parse integer from empty string", "invalid digit found in string" or "number too
// large to fit in target type", whichever fault comes first from the left.
TextResult<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace qel
