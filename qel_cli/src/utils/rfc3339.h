#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace qel::cli {

// An RFC 3339 date and time with its offset ("2030-01-01T00:00:00Z", "...T12:00:00.25+02:00";
// "t" or a blank may stand for "T", "z" for "Z"), as milliseconds since the UNIX epoch of the
// same instant: the offset applied, digits below a millisecond dropped, negative before 1970.
// A seconds field of 60 is a leap second, read as the next second. Fails with
// "premature end of input", "input contains invalid characters", "trailing input" or
// "input is out of range" (a field or an offset beyond its range, a day its month lacks).
tl::expected<std::int64_t, std::string> parse_rfc3339_millis(std::string_view text);

}  // namespace qel::cli
