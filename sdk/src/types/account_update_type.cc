/*
 * Maps a transaction's data kind to one AccountUpdateType member. For each setting it validates
 * the account id that setting names and moves its strings out of the by-value wire message.
 */
#include "sdk/src/types/account_update_type.h"

namespace qel {
namespace {

using Data = sdk::transaction::TransactionData;

// Turns try_from_be_slice's result into a Result, so each setting case can return the error
// unchanged.
Result<AccountId> checked(const std::string& bytes) {
  auto id = AccountId::try_from_be_slice(bytes);
  if (!id) return fail(id.error());
  return *id;
}

}  // namespace

Result<AccountUpdateType> AccountUpdateType::try_from(Data data, std::string account_created) {
  namespace m = account_update_type;
  switch (data.data_case()) {
    case Data::kCreateLedgerAccount: {
      // A created-account id that fails validation becomes an absent id instead of an error, so
      // this case never fails.
      auto id = AccountId::try_from_be_slice(account_created);
      return m::NewAccount{id ? std::optional<AccountId>(*id) : std::nullopt};
    }
    case Data::kSetFreezeState: {
      const auto& wire = data.set_freeze_state();
      auto id = checked(wire.account_id());
      if (!id) return fail(std::move(id.error()));
      return m::SetFrozen{*id, wire.frozen()};
    }
    case Data::kSetInstrument: {
      // Taken mutable so that the code and the display code can be moved out.
      auto& wire = *data.mutable_set_instrument();
      auto id = checked(wire.account_id());
      if (!id) return fail(std::move(id.error()));
      // The description is not carried.
      return m::SetInstrument{*id, std::move(*wire.mutable_code()),
                              std::move(*wire.mutable_display_code()), wire.decimal_places()};
    }
    case Data::kSetBalanceLimit: {
      const auto& wire = data.set_balance_limit();
      auto id = checked(wire.account_id());
      if (!id) return fail(std::move(id.error()));
      return m::SetBalanceLimit{*id, wire.balance_limit()};
    }
    case Data::kSetDisplayCode: {
      // Mutable for the same reason: the display code is moved, not copied.
      auto& wire = *data.mutable_set_display_code();
      auto id = checked(wire.account_id());
      if (!id) return fail(std::move(id.error()));
      return m::SetDisplayCode{*id, std::move(*wire.mutable_display_code())};
    }
    case Data::kSetMinCommits: {
      const auto& wire = data.set_min_commits();
      auto id = checked(wire.account_id());
      if (!id) return fail(std::move(id.error()));
      // The commit thresholds are not carried.
      return m::SetMinCommits{*id, wire.min_commits()};
    }
    // An issuance-limit change has no member of its own: it is refused like the kinds that do
    // not change an account at all.
    default:
      // DATA_NOT_SET also lands here, though AccountUpdate::try_from refuses it earlier.
      return fail(QelError::invalid_transaction());
  }
}

}  // namespace qel
