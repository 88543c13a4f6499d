#pragma once

// The account-set subcommand's options and the document they become.

#include <optional>
#include <string>
#include <vector>

#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
class AccountSet;
}

namespace qel::create {

struct CreateAccountSetArgs {
  bool if_not_exists = false;  // carried only: an existing document is a note either way
  std::optional<Uuid> id{};
  std::vector<AccountId> accounts{};  // order and repeats kept
  std::optional<PublicKey> owner{};

  // The document: the given id or a new random one, the accounts as 16 big-endian bytes each,
  // the given owner or `default_owner`. Never fails.
  sdk::model::AccountSet build_from_options(std::string default_owner) &&;
};

constexpr auto describe(Tag<CreateAccountSetArgs>) {
  using A = CreateAccountSetArgs;
  return record("CreateAccountSetArgs", defaulted(field("if_not_exists", &A::if_not_exists)),
                field("id", &A::id), defaulted(field("accounts", &A::accounts)),
                field("owner", &A::owner));
}

}  // namespace qel::create
