/*
 * Wraps format_uuid and parse_uuid for the record format. Parse errors get a fixed prefix, and the
 * debug form is written raw.
 */
#include "sdk/src/collections/uuid_text.h"

#include "sdk/src/format/value_writer.h"

namespace qel {

std::string uuid_text(const Uuid& uuid) { return format_uuid(uuid); }

TextResult<Uuid> uuid_from_text(std::string_view text) {
  auto uuid = parse_uuid(text);
  if (!uuid) return text_error("UUID parsing failed: " + uuid.error().message);
  return *uuid;
}

Status write_uuid_debug(const Uuid& uuid, ValueWriter& w) { return w.raw(format_uuid(uuid)); }

}  // namespace qel
