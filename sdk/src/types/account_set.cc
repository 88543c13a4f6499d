/*
 * Converts a wire AccountSet, validating each account id and keeping the ids in wire order.
 */
#include "sdk/src/types/account_set.h"

namespace qel {

Result<AccountSet> AccountSet::try_from(sdk::model::AccountSet wire) {
  AccountSet set;
  set.id = ResourceId::from_bytes(wire.id());
  set.owner = PublicKey{std::move(*wire.mutable_owner())};
  // Reserved from the wire's count. The first bad id returns its error, and the ids read so far
  // are discarded.
  set.accounts.reserve(static_cast<std::size_t>(wire.accounts_size()));
  for (const std::string& bytes : wire.accounts()) {
    auto id = AccountId::try_from_be_slice(bytes);
    if (!id) return fail(id.error());
    set.accounts.push_back(*id);
  }
  return set;
}

}  // namespace qel
