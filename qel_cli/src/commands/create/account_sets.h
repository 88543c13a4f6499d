#pragma once

// The account-set subcommand's options and the document they become.

#include <optional>
#include <string>
#include <vector>

#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
class AccountSet;
}

namespace qel::cli {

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

constexpr auto command_line(Tag<CreateAccountSetArgs>) {
  using A = CreateAccountSetArgs;
  return command<A>("account-set", "Create a new AccountSet record on the ledger")
      .alias("as")
      .args(
          flag(&A::if_not_exists, "--if-not-exists")
              .short_name('e')
              .help("Ignore error if item exists"),
          option(&A::id, "--id").short_name('i').help("Set record uuid"),
          option(&A::accounts, "--accounts").short_name('a').help("Set account references"),
          option(&A::owner, "--owner").short_name('o').help("Set owner of the account set record"));
}

}  // namespace qel::cli
