/*
 * Defines AccountUpdateType as a std::variant of six records, one for each account-changing
 * transaction kind. Each record holds the account it names and the new setting. try_from picks the
 * member from the transaction data. The describe overloads give each record, and the variant,
 * printable names and fields. The variant_size specialization lets code that asks
 * std::variant_size use the derived type as it would the base.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// The members of AccountUpdateType, each with named fields.
namespace account_update_type {

// Built from set_freeze_state; the wire's frozen flag becomes is_frozen.
struct SetFrozen {
  AccountId account_id;
  bool is_frozen = false;
  friend bool operator==(const SetFrozen&, const SetFrozen&) = default;
};

// Filled from set_balance_limit's balance_limit.
struct SetBalanceLimit {
  AccountId account_id;
  std::uint64_t limit = 0;
  friend bool operator==(const SetBalanceLimit&, const SetBalanceLimit&) = default;
};

// Filled from set_instrument: decimals is the wire's decimal_places, and the instrument's
// description is left out.
struct SetInstrument {
  AccountId account_id;
  std::string code;
  std::string display_code;
  std::uint32_t decimals = 0;
  friend bool operator==(const SetInstrument&, const SetInstrument&) = default;
};

// The only member whose id is not validated: it comes from the response's created-account bytes,
// not from the request.
struct NewAccount {
  std::optional<AccountId> account_id;  // absent when the response named no valid id
  friend bool operator==(const NewAccount&, const NewAccount&) = default;
};

struct SetDisplayCode {
  AccountId account_id;
  std::string display_code;
  friend bool operator==(const SetDisplayCode&, const SetDisplayCode&) = default;
};

// Only min_commits is kept from set_min_commits.
struct SetMinCommits {
  AccountId account_id;
  std::uint32_t min_commits = 0;
  friend bool operator==(const SetMinCommits&, const SetMinCommits&) = default;
};

}  // namespace account_update_type

// What an account-changing transaction did.
struct AccountUpdateType
    : std::variant<account_update_type::SetFrozen, account_update_type::SetBalanceLimit,
                   account_update_type::SetInstrument, account_update_type::NewAccount,
                   account_update_type::SetDisplayCode, account_update_type::SetMinCommits> {
  using variant::variant;

  // The member for the transaction's data kind. `create_ledger_account` never fails (an invalid
  // `account_created` gives an absent id); the five settings validate their account id
  // (InvalidAccountId); every other kind, `set_issuance_limit` included, is InvalidTransaction.
  static Result<AccountUpdateType> try_from(sdk::transaction::TransactionData data,
                                            std::string account_created);
};

}  // namespace qel

// A class derived from std::variant gets no variant_size of its own; this forwards to the base, so
// code asking for the alternative count sees six.
template <>
struct std::variant_size<qel::AccountUpdateType>
    : std::variant_size<qel::AccountUpdateType::variant> {};

namespace qel {

// Each record is labelled with its struct's name and with its member names as they stand.
constexpr auto describe(Tag<account_update_type::SetFrozen>) {
  using T = account_update_type::SetFrozen;
  return record("SetFrozen", field("account_id", &T::account_id),
                field("is_frozen", &T::is_frozen));
}
constexpr auto describe(Tag<account_update_type::SetBalanceLimit>) {
  using T = account_update_type::SetBalanceLimit;
  return record("SetBalanceLimit", field("account_id", &T::account_id),
                field("limit", &T::limit));
}
constexpr auto describe(Tag<account_update_type::SetInstrument>) {
  using T = account_update_type::SetInstrument;
  return record("SetInstrument", field("account_id", &T::account_id), field("code", &T::code),
                field("display_code", &T::display_code), field("decimals", &T::decimals));
}
constexpr auto describe(Tag<account_update_type::NewAccount>) {
  using T = account_update_type::NewAccount;
  return record("NewAccount", field("account_id", &T::account_id));
}
constexpr auto describe(Tag<account_update_type::SetDisplayCode>) {
  using T = account_update_type::SetDisplayCode;
  return record("SetDisplayCode", field("account_id", &T::account_id),
                field("display_code", &T::display_code));
}
constexpr auto describe(Tag<account_update_type::SetMinCommits>) {
  using T = account_update_type::SetMinCommits;
  return record("SetMinCommits", field("account_id", &T::account_id),
                field("min_commits", &T::min_commits));
}

// The alternatives are listed in the variant's own order, each named after its struct.
constexpr auto describe(Tag<AccountUpdateType>) {
  namespace m = account_update_type;
  return variant_choice<AccountUpdateType>(
      "AccountUpdateType", struct_alt<m::SetFrozen>("SetFrozen"),
      struct_alt<m::SetBalanceLimit>("SetBalanceLimit"),
      struct_alt<m::SetInstrument>("SetInstrument"), struct_alt<m::NewAccount>("NewAccount"),
      struct_alt<m::SetDisplayCode>("SetDisplayCode"),
      struct_alt<m::SetMinCommits>("SetMinCommits"));
}

}  // namespace qel
