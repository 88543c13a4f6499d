/*
 * Thin wrappers that send PrettyId's parsing, byte building, text and debug output through
 * ResourceId, replacing any parse failure with the single "id must be a uuid or hex" message.
 */
#include "qel_cli/src/collections/pretty_id.h"

namespace qel::collections {

TextResult<PrettyId> PrettyId::from_str(std::string_view text) {
  auto id = ResourceId::from_str(text);
  if (!id) return text_error("id must be a uuid or hex");
  return PrettyId(std::move(*id));
}

PrettyId PrettyId::from_bytes(std::string_view bytes) {
  return PrettyId(ResourceId::from_bytes(bytes));
}

std::string pretty_id_text(const PrettyId& id) { return id.to_string(); }

TextResult<PrettyId> pretty_id_from_text(std::string_view text) { return PrettyId::from_str(text); }

Status write_pretty_id_debug(const PrettyId& id, ValueWriter& w) {
  return write_resource_id_debug(id.resource_id(), w);
}

}  // namespace qel::collections
