#pragma once

#include <string>
#include <string_view>

#include "codecs/src/uuid.h"
#include "sdk/src/format/describe.h"

namespace qel {

// A UUID in records: written as the hyphenated lower-case text, read from any UUID text form.
// Readers name it "a formatted UUID string"; a text that does not parse fails with
// "UUID parsing failed: " and the parser's reason. The debug form is the bare hyphenated text,
// without quotes.
std::string uuid_text(const Uuid& uuid);
TextResult<Uuid> uuid_from_text(std::string_view text);
Status write_uuid_debug(const Uuid& uuid, ValueWriter& w);
constexpr auto describe(Tag<Uuid>) {
  return as_text<Uuid>("a formatted UUID string", &uuid_text, &uuid_from_text, &write_uuid_debug);
}

}  // namespace qel
