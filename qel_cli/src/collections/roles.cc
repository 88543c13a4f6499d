/*
 * Converts a role, from the protobuf wire message or the domain type, into the printable Role.
 * Both entry points gather their fields into RoleParts. from_parts turns ids into PrettyIds, keys
 * into base64 and timestamps into text, and passes each rule through Rule::try_from. The first
 * rule with an unnamed type number fails the whole role.
 */
#include "qel_cli/src/collections/roles.h"

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "qel_cli/src/collections/timestamps.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/types/role.h"

namespace qel::collections::roles {
namespace {

// The parts a wire role and a domain role share once their ids and keys are bytes.
struct RoleParts {
  std::string id;
  std::string owner;
  std::string created_by;
  std::string name;
  std::string description;
  // Rules stay wire messages here; from_parts converts them one by one.
  std::vector<sdk::Rule> rules;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;
  bool immutable = false;
  std::map<std::string, std::string> labels;
};

TextResult<Role> from_parts(RoleParts parts) {
  Role role;
  role.id = PrettyId::from_bytes(parts.id);
  role.name = std::move(parts.name);
  role.description = std::move(parts.description);
  role.owner = encode_base64(parts.owner);
  role.created_by = encode_base64(parts.created_by);
  role.rules.reserve(parts.rules.size());
  // Rules keep their wire order; the first failure returns its error and discards the partly built
  // role.
  for (sdk::Rule& wire : parts.rules) {
    auto rule = Rule::try_from(std::move(wire));
    if (!rule) return tl::unexpected(std::move(rule.error()));
    role.rules.push_back(std::move(*rule));
  }
  role.created_at = format_timestamp(parts.created_at);
  role.updated_at = format_timestamp(parts.updated_at);
  role.immutable = parts.immutable;
  role.labels = std::move(parts.labels);
  return role;
}

}  // namespace

TextResult<Rule> Rule::try_from(sdk::Rule wire) {
  Rule rule;
  // Each type number must have a name; a number N without one fails with "unexpected Ty: unknown
  // enumeration value N".
  for (const auto& [name, number] : wire.types()) {
    const auto text_name = ty_text_name(static_cast<int>(number));
    if (!text_name) {
      return text_error("unexpected Ty: unknown enumeration value " +
                        std::to_string(static_cast<int>(number)));
    }
    rule.types.emplace(name, number);
  }
  rule.collection = std::move(*wire.mutable_collection());
  // A bytes key is shown as hex; any other value kind is shown as the fixed marker
  // "<non-bytes-instance>".
  for (const sdk::Value& key : wire.instance_keys()) {
    rule.instance_keys.push_back(key.value_case() == sdk::Value::kBytesValue
                                     ? encode_hex(key.bytes_value())
                                     : "<non-bytes-instance>");
  }
  for (std::string& permission : *wire.mutable_permissions()) {
    rule.permissions.push_back(std::move(permission));
  }
  // Any effect other than DENY, including a number outside the enum, prints as "Allow".
  rule.effect = wire.effect() == sdk::Rule::DENY ? "Deny" : "Allow";
  // An unset when is left at its default.
  if (wire.has_when()) rule.when = std::move(*wire.mutable_when());
  return rule;
}

TextResult<Role> Role::try_from(sdk::Role wire) {
  RoleParts parts;
  parts.id = std::move(*wire.mutable_id());
  parts.owner = std::move(*wire.mutable_owner());
  parts.created_by = std::move(*wire.mutable_created_by());
  parts.name = std::move(*wire.mutable_name());
  parts.description = std::move(*wire.mutable_description());
  for (sdk::Rule& rule : *wire.mutable_rules()) parts.rules.push_back(std::move(rule));
  parts.created_at = wire.created_at();
  parts.updated_at = wire.updated_at();
  parts.immutable = wire.immutable();
  parts.labels.insert(wire.labels().begin(), wire.labels().end());
  return from_parts(std::move(parts));
}

TextResult<Role> Role::try_from(qel::Role domain) {
  RoleParts parts;
  // The domain id is flattened to bytes, so it goes through the same PrettyId::from_bytes path as
  // a wire id.
  parts.id = domain.id.to_vec();
  parts.owner = std::move(domain.owner.bytes);
  parts.created_by = std::move(domain.created_by.bytes);
  parts.name = std::move(domain.name);
  parts.description = std::move(domain.description);
  parts.rules = std::move(domain.rules);
  parts.created_at = domain.created_at;
  parts.updated_at = domain.updated_at;
  parts.immutable = domain.immutable;
  parts.labels = std::move(domain.labels);
  return from_parts(std::move(parts));
}

}  // namespace qel::collections::roles
