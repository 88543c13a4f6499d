#include "sdk/src/collections/uuid_text.h"

namespace qel {

std::string uuid_text(const Uuid& uuid) { return format_uuid(uuid); }

TextResult<Uuid> uuid_from_text(std::string_view text) {
  auto uuid = parse_uuid(text);
  if (!uuid) return text_error("UUID parsing failed: " + uuid.error().message);
  return *uuid;
}

}  // namespace qel
