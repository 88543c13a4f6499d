/*
 * Builds a Role from a wire role taken by value, moving its strings, keys, rules and labels out of
 * the message. No field is checked, so the conversion always returns a role.
 */
#include "sdk/src/types/role.h"

namespace qel {

Result<Role> Role::try_from(sdk::Role wire) {
  Role role;
  role.id = ResourceId::from_bytes(wire.id());
  role.owner = PublicKey{std::move(*wire.mutable_owner())};
  role.name = std::move(*wire.mutable_name());
  role.rules.reserve(static_cast<std::size_t>(wire.rules_size()));
  for (auto& rule : *wire.mutable_rules()) role.rules.push_back(std::move(rule));
  role.created_at = wire.created_at();
  role.updated_at = wire.updated_at();
  role.created_by = PublicKey{std::move(*wire.mutable_created_by())};
  role.description = std::move(*wire.mutable_description());
  role.immutable = wire.immutable();
  for (auto& [key, value] : *wire.mutable_labels()) role.labels.emplace(key, std::move(value));
  return role;
}

}  // namespace qel
