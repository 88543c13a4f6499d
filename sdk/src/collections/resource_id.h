#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "codecs/src/text_error.h"
#include "codecs/src/uuid.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// The id of a stored document: a UUID, or any other byte string (written in hex). Text is tried
// as a UUID first; wire bytes of exactly 16 give a UUID, any other length a byte string.
class ResourceId {
 public:
  // A hex id: an immutable byte string of any length, shared without copying.
  struct Hex {
    std::shared_ptr<const std::string> bytes;
  };

  // The empty hex id.
  ResourceId();
  explicit ResourceId(const Uuid& uuid) : value_(uuid) {}

  // Any UUID form (simple, hyphenated, braced, URN), else even-length hex; every other text
  // is InvalidAccountId(InvalidLen). Nothing is trimmed.
  static Result<ResourceId> from_str(std::string_view text);
  // 16 bytes give a UUID, any other length a hex id holding a copy. Never fails.
  static ResourceId from_bytes(std::string_view bytes);

  bool is_uuid() const { return std::holds_alternative<Uuid>(value_); }
  // The UUID of a UUID id; null for a hex id.
  const Uuid* uuid() const { return std::get_if<Uuid>(&value_); }

  // The id's bytes in a new string: the UUID's 16 bytes or the hex id's bytes.
  std::string to_vec() const;
  // The same bytes as an immutable shared buffer; a hex id hands over its own buffer.
  std::shared_ptr<const std::string> to_shared_bytes() const;
  // The id's bytes; the id is used up.
  std::string into_vec() &&;
  // The text form: the hyphenated lower-case UUID, or lower-case hex (empty for no bytes).
  std::string to_string() const;
  // The diagnostic form on one line: Uuid(00112233-...) or Hex(b"...").
  std::string debug_string() const;

  // Equal kind and equal bytes.
  friend bool operator==(const ResourceId& a, const ResourceId& b);

 private:
  std::variant<Uuid, Hex> value_;
};

// Reads the text form as in `from_str`; the error is the QelError's display text.
TextResult<ResourceId> resource_id_from_text(std::string_view text);

// A ResourceId is written as its text form; readers name it "Hex-encoded byte buffer".
std::string resource_id_text(const ResourceId& id);
// The debug form: the variant's name around the hyphenated UUID or the byte-string literal,
// Uuid(00112233-...) or Hex(b"\xab"), laid out as any named tuple.
Status write_resource_id_debug(const ResourceId& id, ValueWriter& w);
constexpr auto describe(Tag<ResourceId>) {
  return as_text<ResourceId>("Hex-encoded byte buffer", &resource_id_text,
                             &resource_id_from_text, &write_resource_id_debug);
}

}  // namespace qel
