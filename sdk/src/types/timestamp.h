#pragma once

#include <cstdint>
#include <string_view>

#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/write_value.h"

namespace qel {

// The point in time of a ledger timestamp (microseconds since the UNIX epoch). A value beyond
// what a TimePoint holds (after the year 2262) is InvalidTransaction rather than a wrapped time.
Result<TimePoint> time_from_micros(std::uint64_t micros);

// The bytes as a list of byte values (printed as numbers, not text).
std::vector<std::uint8_t> byte_list(std::string_view bytes);

}  // namespace qel
