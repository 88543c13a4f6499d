#pragma once

#include <string>
#include <vector>

#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
class AccountSet;
}

namespace qel::collections::account_sets {

// An account set as the convert command shows it; an empty owner or account list is left out
// of prints.
struct AccountSet {
  Uuid id{};           // the nil UUID unless the wire id has exactly 16 bytes
  std::string owner;   // standard base64
  std::vector<AccountId> accounts;

  // The first account that is not a valid account id is the error (its AccountIdError text).
  static TextResult<AccountSet> try_from(sdk::model::AccountSet wire);
};

constexpr auto describe(Tag<AccountSet>) {
  return record("AccountSet", field("id", &AccountSet::id),
                skip_if_empty(field("owner", &AccountSet::owner)),
                skip_if_empty(field("accounts", &AccountSet::accounts)));
}

}  // namespace qel::collections::account_sets
