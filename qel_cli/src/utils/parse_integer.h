#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace qel::cli {

// Reads an unsigned number in base 10 or 16 up to `max`, as the standard integer parser words
// its refusals: "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type". One leading "+" is allowed; digits are read left to
// right and the first fault decides.
tl::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max,
                                                        unsigned radix = 10);

}  // namespace qel::cli
