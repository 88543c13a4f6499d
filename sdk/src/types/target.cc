/*
 * Turns a wire target's oneof into a Target, checking an account id through AccountId. An unset
 * choice fails as a missing root.
 */
#include "sdk/src/types/target.h"

namespace qel {

Result<Target> Target::try_from(sdk::transaction::Target wire) {
  switch (wire.target_case()) {
    case sdk::transaction::Target::kAnyAccount:
      return Target(AnyAccount{});
    case sdk::transaction::Target::kAccountId: {
      auto id = AccountId::try_from_be_slice(wire.account_id());
      if (!id) return fail(id.error());
      return Target(*id);
    }
    default:
      return fail(AccountIdError::MissingRoot);
  }
}

}  // namespace qel
