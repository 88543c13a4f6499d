#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "codecs/src/text_error.h"

namespace qel {

// The 16 bytes of a UUID; no version or variant bits are checked.
using Uuid = std::array<std::uint8_t, 16>;

// The four text forms of a UUID.
enum class UuidForm { Simple, Hyphenated, Braced, Urn };

// Parses any of the four forms, told apart by length (32, 36, 38, 45); hex digits of either
// case. Failures name the fault: "invalid character: expected an optional prefix of `urn:uuid:`
// followed by [0-9a-fA-F-], found `c` at n", "invalid length: expected length 32 for simple
// format, found n", "invalid group count: expected 5, found n" or "invalid group length in group
// g: expected e, found n".
TextResult<Uuid> parse_uuid(std::string_view text);

// The UUID in the given form, lower case.
std::string format_uuid(const Uuid& uuid, UuidForm form = UuidForm::Hyphenated);

// A UUID from exactly 16 bytes; other lengths fail with "invalid length: expected 16 bytes,
// found n".
TextResult<Uuid> uuid_from_bytes(std::string_view bytes);

// A new random UUID (version 4, RFC 4122 variant) from the system's random source.
Uuid new_uuid_v4();

}  // namespace qel
