#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// Replaces every "%" followed by two hex digits (either case) with the byte they write:
// "%2E%2E" -> "..". Anything else stays as written: a broken escape, "+".
std::string percent_decode(std::string_view text);

// `segment` percent-encoded as one URL path segment: every byte but the unreserved characters
// (letters, digits, "-", ".", "_", "~") is written as %XX, so "/", "?" and "#" stay inside it.
// Nothing for "", "." and "..": no encoding keeps them a name of their own, since a server or
// proxy that normalises paths reads "%2E%2E" as ".." and climbs.
std::optional<std::string> encode_path_segment(std::string_view segment);

}  // namespace qel
