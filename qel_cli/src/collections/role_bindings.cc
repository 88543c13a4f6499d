/*
 * Converts a role binding, from either the protobuf wire message or the domain type, into the
 * printable RoleBinding. Each entry point moves its fields into a shared BindingParts. from_parts
 * then does the common work: ids become PrettyIds, keys base64 text, timestamps formatted text,
 * and expressions and attributes maps. An attribute with no value, or with an unset value case,
 * fails the conversion.
 */
#include "qel_cli/src/collections/role_bindings.h"

#include "codecs/src/base64.h"
#include "qel_cli/src/collections/timestamps.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/types/role_binding.h"

namespace qel::collections::role_bindings {
namespace {

// The parts a wire binding and a domain binding share once their ids and keys are bytes.
struct BindingParts {
  std::string id;
  std::string role;
  std::string owner;
  std::string created_by;
  // Carries name, description, is_universal and labels straight through; from_parts fills in the
  // rest.
  RoleBinding printed;  // the fields that need no conversion, already set
  std::vector<std::string> subjects;
  std::vector<sdk::Expression> expressions;
  std::vector<sdk::Attribute> attributes;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;
  std::optional<std::uint64_t> expires_at;
};

// A missing value message fails with the attribute's name, while an unset value case fails with
// the generic message.
TextResult<AttributeValue> attribute_value(const sdk::Attribute& attribute) {
  if (!attribute.has_value()) {
    return text_error("missing value for attribute '" + attribute.name() + "'");
  }
  const auto& value = attribute.value();
  using Wire = sdk::Attribute::AttributeValue;
  switch (value.value_case()) {
    case Wire::kUintValue: return AttributeValue(value.uint_value());
    case Wire::kIntValue: return AttributeValue(value.int_value());
    case Wire::kFloatValue: return AttributeValue(value.float_value());
    case Wire::kBoolValue: return AttributeValue(value.bool_value());
    case Wire::kStringValue: return AttributeValue(value.string_value());
    default: return text_error("attribute value was not provided");
  }
}

TextResult<RoleBinding> from_parts(BindingParts parts) {
  // Starts from printed so the fields copied through are kept.
  RoleBinding out = std::move(parts.printed);
  out.id = PrettyId::from_bytes(parts.id);
  out.role_id = PrettyId::from_bytes(parts.role);
  out.owner = encode_base64(parts.owner);
  out.created_by = encode_base64(parts.created_by);
  for (const std::string& subject : parts.subjects) out.subjects.push_back(encode_base64(subject));
  out.created_at = format_timestamp(parts.created_at);
  out.updated_at = format_timestamp(parts.updated_at);
  // The wire messages are moved from, since parts owns them; a later expression for the same
  // collection replaces the earlier one.
  for (sdk::Expression& e : parts.expressions) {
    out.expressions.insert_or_assign(std::move(*e.mutable_collection()),
                                     std::move(*e.mutable_expression()));
  }
  // Unset stays the empty string, so a reader can tell "no expiry" apart from any formatted time.
  if (parts.expires_at) out.expires_at = format_timestamp_ms(*parts.expires_at);
  // The first attribute that fails aborts the whole binding; a repeated name keeps the later
  // value.
  for (const sdk::Attribute& attribute : parts.attributes) {
    auto value = attribute_value(attribute);
    if (!value) return tl::unexpected(std::move(value.error()));
    out.attributes.insert_or_assign(attribute.name(), std::move(*value));
  }
  return out;
}

}  // namespace

TextResult<RoleBinding> RoleBinding::try_from(sdk::RoleBinding wire) {
  BindingParts parts;
  parts.id = std::move(*wire.mutable_id());
  parts.role = std::move(*wire.mutable_role());
  parts.owner = std::move(*wire.mutable_owner());
  parts.created_by = std::move(*wire.mutable_created_by());
  parts.printed.name = std::move(*wire.mutable_name());
  parts.printed.description = std::move(*wire.mutable_description());
  parts.printed.is_universal = wire.is_universal();
  parts.printed.labels.insert(wire.labels().begin(), wire.labels().end());
  parts.subjects.assign(wire.subjects().begin(), wire.subjects().end());
  parts.expressions.assign(wire.expressions().begin(), wire.expressions().end());
  parts.attributes.assign(wire.attributes().begin(), wire.attributes().end());
  parts.created_at = wire.created_at();
  parts.updated_at = wire.updated_at();
  // has_expires_at tells an unset expiry from a zero count, so a stored zero is still formatted.
  if (wire.has_expires_at()) parts.expires_at = wire.expires_at();
  return from_parts(std::move(parts));
}

TextResult<RoleBinding> RoleBinding::try_from(qel::RoleBinding domain) {
  BindingParts parts;
  // Ids are flattened to bytes so from_bytes rebuilds them: 16 bytes become a UUID and other
  // lengths become hex.
  parts.id = domain.id.to_vec();
  parts.role = domain.role.to_vec();
  parts.owner = std::move(domain.owner.bytes);
  parts.created_by = std::move(domain.created_by.bytes);
  parts.printed.name = std::move(domain.name);
  parts.printed.description = std::move(domain.description);
  parts.printed.is_universal = domain.is_universal;
  parts.printed.labels = std::move(domain.labels);
  parts.subjects = std::move(domain.subjects);
  parts.expressions = std::move(domain.expressions);
  parts.attributes = std::move(domain.attributes);
  parts.created_at = domain.created_at;
  parts.updated_at = domain.updated_at;
  parts.expires_at = domain.expires_at;
  return from_parts(std::move(parts));
}

}  // namespace qel::collections::role_bindings
