#pragma once

#include <string>
#include <string_view>

#include "sdk/src/format/describe.h"
#include "sdk/src/text/uuid.h"

namespace qel {

// A UUID in records: written as the hyphenated lower-case text, read from any UUID text form.
// Readers name it "a formatted UUID string"; a text that does not parse fails with
// "UUID parsing failed: " and the parser's reason.
std::string uuid_text(const Uuid& uuid);
TextResult<Uuid> uuid_from_text(std::string_view text);
constexpr auto describe(Tag<Uuid>) {
  return as_text<Uuid>("a formatted UUID string", &uuid_text, &uuid_from_text);
}

}  // namespace qel
