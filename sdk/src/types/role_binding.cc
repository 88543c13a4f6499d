/*
 * Builds a RoleBinding from a wire binding taken by value, moving its strings, keys, lists and
 * labels out of the message. Nothing is validated, so the conversion always returns a binding.
 */
#include "sdk/src/types/role_binding.h"

namespace qel {

Result<RoleBinding> RoleBinding::try_from(sdk::RoleBinding wire) {
  RoleBinding binding;
  binding.id = ResourceId::from_bytes(wire.id());
  binding.name = std::move(*wire.mutable_name());
  binding.role = ResourceId::from_bytes(wire.role());
  binding.subjects.reserve(static_cast<std::size_t>(wire.subjects_size()));
  for (auto& subject : *wire.mutable_subjects()) binding.subjects.push_back(std::move(subject));
  binding.expressions.reserve(static_cast<std::size_t>(wire.expressions_size()));
  for (auto& e : *wire.mutable_expressions()) binding.expressions.push_back(std::move(e));
  binding.is_universal = wire.is_universal();
  binding.owner = PublicKey{std::move(*wire.mutable_owner())};
  binding.created_at = wire.created_at();
  binding.updated_at = wire.updated_at();
  binding.created_by = PublicKey{std::move(*wire.mutable_created_by())};
  binding.description = std::move(*wire.mutable_description());
  // Only a present expires_at is copied, so an explicit zero stays distinct from no expiry at all.
  if (wire.has_expires_at()) binding.expires_at = wire.expires_at();
  // Keys are copied and values moved into a std::map, so labels end up ordered by key rather than
  // in wire order.
  for (auto& [key, value] : *wire.mutable_labels()) binding.labels.emplace(key, std::move(value));
  binding.attributes.reserve(static_cast<std::size_t>(wire.attributes_size()));
  for (auto& a : *wire.mutable_attributes()) binding.attributes.push_back(std::move(a));
  return binding;
}

}  // namespace qel
