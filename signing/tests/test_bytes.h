#pragma once

#include <string>
#include <string_view>

namespace qel::signing {

// The bytes written as hex digits (either case); for known-answer vectors.
std::string from_hex(std::string_view hex);
// Lowercase hex of `bytes`.
std::string to_hex(std::string_view bytes);

}  // namespace qel::signing
