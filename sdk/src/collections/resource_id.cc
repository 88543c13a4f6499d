/*
 * ResourceId is a variant of a 16-byte Uuid or a shared, immutable Hex byte buffer, with text,
 * byte and debug conversions. Parsing tries the UUID forms before hex, and from_bytes chooses the
 * kind by length, so the kind always follows from the input.
 */
#include "sdk/src/collections/resource_id.h"

#include "codecs/src/hex.h"
#include "sdk/src/format/debug_form.h"

namespace qel {
namespace {

// One shared empty buffer serves every default-constructed id, so a default id allocates nothing.
// The function-local static is created once, and that creation is thread-safe.
const std::shared_ptr<const std::string>& empty_bytes() {
  static const auto empty = std::make_shared<const std::string>();
  return empty;
}

}  // namespace

ResourceId::ResourceId() : value_(Hex{empty_bytes()}) {}

Result<ResourceId> ResourceId::from_str(std::string_view text) {
  if (auto uuid = parse_uuid(text)) return ResourceId(*uuid);
  // Odd-length text cannot be hex bytes, so it goes straight to the error. For example, "abc"
  // fails and "abcd" gives two bytes.
  if (text.size() % 2 == 0) {
    if (auto bytes = decode_hex(text)) {
      ResourceId id;
      // Even-length hex of 32 digits was already taken as a UUID, so this is never 16 bytes.
      id.value_ = Hex{std::make_shared<const std::string>(std::move(*bytes))};
      return id;
    }
  }
  return fail(AccountIdError::InvalidLen);
}

ResourceId ResourceId::from_bytes(std::string_view bytes) {
  if (auto uuid = uuid_from_bytes(bytes)) return ResourceId(*uuid);
  ResourceId id;
  // Empty input keeps the shared empty buffer set by the default constructor instead of allocating
  // a new one.
  if (!bytes.empty()) id.value_ = Hex{std::make_shared<const std::string>(bytes)};
  return id;
}

std::string ResourceId::to_vec() const {
  if (const auto* uuid = std::get_if<Uuid>(&value_)) return std::string(uuid->begin(), uuid->end());
  return *std::get<Hex>(value_).bytes;
}

std::shared_ptr<const std::string> ResourceId::to_shared_bytes() const {
  if (const auto* hex = std::get_if<Hex>(&value_)) return hex->bytes;
  return std::make_shared<const std::string>(to_vec());
}

std::string ResourceId::into_vec() && { return to_vec(); }

std::string ResourceId::to_string() const {
  if (const auto* uuid = std::get_if<Uuid>(&value_)) return format_uuid(*uuid);
  return encode_hex(*std::get<Hex>(value_).bytes);
}

std::string ResourceId::debug_string() const { return debug_line(*this); }

bool operator==(const ResourceId& a, const ResourceId& b) {
  // The kinds are compared first, so a UUID id and a hex id are never equal, even when their bytes
  // match.
  return a.is_uuid() == b.is_uuid() && a.to_vec() == b.to_vec();
}

TextResult<ResourceId> resource_id_from_text(std::string_view text) {
  auto id = ResourceId::from_str(text);
  if (!id) return text_error(id.error().to_string());
  return std::move(*id);
}

std::string resource_id_text(const ResourceId& id) { return id.to_string(); }

Status write_resource_id_debug(const ResourceId& id, ValueWriter& w) {
  // A named tuple, so that the multi-line layout puts the value on its own line.
  const Uuid* uuid = id.uuid();
  QEL_TRY(w.begin_tuple_struct(uuid != nullptr ? "Uuid" : "Hex", 1));
  QEL_TRY(w.element());
  if (uuid != nullptr) {
    QEL_TRY(w.raw(format_uuid(*uuid)));
  } else {
    QEL_TRY(write_byte_string(w, *id.to_shared_bytes()));
  }
  return w.end_tuple_struct();
}

}  // namespace qel
