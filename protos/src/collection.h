#pragma once

#include <array>
#include <ostream>
#include <string_view>

namespace qel::protos {

// The document collections that this client knows, in their fixed order.
enum class Collection {
  AccountMetadata,
  AccountSets,
  RoleBindings,
  Roles,
  Banks,
  Locks,
  SettlementCycles,
};

// Every collection, in the enumeration's order.
inline constexpr std::array<Collection, 7> k_collections = {
    Collection::AccountMetadata, Collection::AccountSets, Collection::RoleBindings,
    Collection::Roles,           Collection::Banks,       Collection::Locks,
    Collection::SettlementCycles,
};

// The collection's name on the wire, which is also how it is shown ("role-bindings").
std::string_view display_name(Collection collection);

// Writes display_name(collection).
std::ostream& operator<<(std::ostream& out, Collection collection);

}  // namespace qel::protos
