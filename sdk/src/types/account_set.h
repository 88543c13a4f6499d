#pragma once

#include <vector>

#include "sdk/model/model.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// A stored set of accounts.
struct AccountSet {
  ResourceId id;
  PublicKey owner;
  std::vector<AccountId> accounts;  // wire order

  // InvalidAccountId for the first entry of `accounts` that is not an account id.
  static Result<AccountSet> try_from(sdk::model::AccountSet wire);

  friend bool operator==(const AccountSet&, const AccountSet&) = default;
};

constexpr auto describe(Tag<AccountSet>) {
  return record("AccountSet", field("id", &AccountSet::id), field("owner", &AccountSet::owner),
                field("accounts", &AccountSet::accounts));
}

}  // namespace qel
