#pragma once

#include <string>
#include <string_view>

namespace qel {

// Replaces every "%" followed by two hex digits (either case) with the byte they write:
// "%2E%2E" -> "..". Anything else stays as written: a broken escape, "+".
std::string percent_decode(std::string_view text);

}  // namespace qel
