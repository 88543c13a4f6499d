#pragma once

#include <string>
#include <string_view>

#include "sdk/src/collections/resource_id.h"
#include "sdk/src/format/describe.h"

namespace qel::collections {

// The id of a stored document as the operator types it and the printable records show it: a
// UUID, or any byte string written in hex.
class PrettyId {
 public:
  // The empty hex id.
  PrettyId() = default;
  explicit PrettyId(ResourceId id) : id_(std::move(id)) {}

  // Any UUID text form (hyphenated, simple, braced, URN; either case), else even-length hex;
  // anything else fails with "id must be a uuid or hex". Nothing is trimmed.
  static TextResult<PrettyId> from_str(std::string_view text);
  // Exactly 16 bytes give a UUID, any other length hex bytes.
  static PrettyId from_bytes(std::string_view bytes);

  bool is_uuid() const { return id_.is_uuid(); }
  // The bytes that go on the wire: the UUID's 16 bytes, or the hex bytes.
  std::string to_bytes() const { return id_.to_vec(); }
  // The hyphenated lower-case UUID, or lower-case hex (empty for no bytes).
  std::string to_string() const { return id_.to_string(); }
  // The document id it names.
  const ResourceId& resource_id() const { return id_; }

  friend bool operator==(const PrettyId&, const PrettyId&) = default;

 private:
  ResourceId id_;
};

std::string pretty_id_text(const PrettyId& id);
TextResult<PrettyId> pretty_id_from_text(std::string_view text);
// The debug form is the document id's: Uuid(3f2e...) or Hex(b"\x01\x02").
Status write_pretty_id_debug(const PrettyId& id, ValueWriter& w);

// In records a PrettyId is its text; readers expect "a string".
constexpr auto describe(Tag<PrettyId>) {
  return as_text<PrettyId>("a string", &pretty_id_text, &pretty_id_from_text,
                           &write_pretty_id_debug);
}

}  // namespace qel::collections
