/*
 * Maps each Collection to its wire name, which is also its display name. The stream operator
 * prints that same name, so logs and requests agree.
 */
#include "protos/src/collection.h"

namespace qel::protos {

std::string_view display_name(Collection collection) {
  // The switch has no default case, so a compiler's unhandled-enumerator warning can flag a
  // collection added without a name.
  switch (collection) {
    case Collection::AccountMetadata:
      return "account-metadata";
    case Collection::AccountSets:
      return "account-sets";
    case Collection::RoleBindings:
      return "role-bindings";
    case Collection::Roles:
      return "roles";
    case Collection::Banks:
      return "banks";
    case Collection::Locks:
      return "locks";
    case Collection::SettlementCycles:
      return "settlement-cycles";
  }
  // Only reachable through a cast of a number outside the enumeration.
  return "";
}

std::ostream& operator<<(std::ostream& out, Collection collection) {
  return out << display_name(collection);
}

}  // namespace qel::protos
