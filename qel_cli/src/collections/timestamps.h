#pragma once

#include <cstdint>
#include <string>

namespace qel::collections {

// Microseconds since the UNIX epoch as "%Y-%m-%dT%H:%M:%S UTC" (UTC, the sub-second rest cut
// off; a year after 9999 with a leading "+").
std::string format_timestamp(std::uint64_t micros);

// The same for milliseconds since the UNIX epoch.
std::string format_timestamp_ms(std::uint64_t millis);

// The calendar text of whole seconds since the UNIX epoch: "2023-11-14", "T" or " ", "22:13:20".
std::string format_utc_seconds(std::uint64_t seconds, char between_date_and_time);

}  // namespace qel::collections
