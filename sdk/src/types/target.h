#pragma once

#include <variant>

#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// The member of Target that addresses any account.
struct AnyAccount {
  friend bool operator==(const AnyAccount&, const AnyAccount&) = default;
};

// The addressee of an action: any account, or one account.
struct Target : std::variant<AnyAccount, AccountId> {
  using variant::variant;

  // No choice set: InvalidAccountId(MissingRoot); `any_account`: any; `account_id`: the checked
  // id or InvalidAccountId.
  static Result<Target> try_from(sdk::transaction::Target wire);
};

}  // namespace qel

template <>
struct std::variant_size<qel::Target> : std::variant_size<qel::Target::variant> {};

namespace qel {

constexpr auto describe(Tag<AnyAccount>) { return empty_record<AnyAccount>("Any"); }

constexpr auto describe(Tag<Target>) {
  return variant_choice<Target>("Target", unit_alt<AnyAccount>("Any"),
                                newtype_alt<AccountId>("Account"));
}

}  // namespace qel
