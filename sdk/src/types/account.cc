/*
 * Turns a wire IndexedAccount into an Account. The wire is taken by value, so its strings are
 * moved out rather than copied.
 */
#include "sdk/src/types/account.h"

namespace qel {

Result<Account> Account::try_from(sdk::transaction::IndexedAccount wire) {
  // The instrument is checked before the id, so a wire missing both reports InvalidTransaction.
  if (!wire.has_instrument()) return fail(QelError::invalid_transaction());
  auto id = AccountId::try_from_be_slice(wire.id());
  if (!id) return fail(id.error());
  auto& instrument = *wire.mutable_instrument();
  Account account;
  account.id = *id;
  account.balance = wire.balance();
  account.frozen = wire.frozen();
  account.code = std::move(*instrument.mutable_code());
  account.display_code = std::move(*wire.mutable_display_code());
  account.decimals = instrument.decimal_places();
  account.balance_limit = wire.balance_limit();
  // Issuance stays empty unless the wire carries that message; its figures map as issued balance,
  // non-leaf children, leaf children and limit.
  if (wire.has_issuance()) {
    const auto& issuance = wire.issuance();
    account.issuance = Issuance{issuance.issued_balance(), issuance.non_leaf_children(),
                                issuance.leaf_children(), issuance.issuance_limit()};
  }
  return account;
}

}  // namespace qel
