#pragma once

// `update account-set`: the accounts or the owner of one account-set document.

#include <optional>
#include <string>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/document_update.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

struct UpdateAccountSetArgs {
  using Document = sdk::model::AccountSet;
  Uuid id{};
  std::optional<std::vector<AccountId>> accounts{};  // the whole new list, order and repeats kept
  std::optional<std::string> owner{};                // standard base64

  // Sets the accounts, then the owner; true when either was given (an empty list included).
  // Fails with the base64 decoder's message.
  CliResult<bool> build_from_args(DocumentUpdate<Document>& update) &&;
};

constexpr auto describe(Tag<UpdateAccountSetArgs>) {
  using A = UpdateAccountSetArgs;
  return record("UpdateAccountSetArgs", field("id", &A::id), field("accounts", &A::accounts),
                field("owner", &A::owner));
}

constexpr auto command_line(Tag<UpdateAccountSetArgs>) {
  using A = UpdateAccountSetArgs;
  return command<A>("account-set", "Update AccountSet record")
      .alias("as")
      .args(positional(&A::id, "ID").help("Record id"),
            option(&A::accounts, "--accounts").short_name('a').help("Add accounts"),
            option(&A::owner, "--owner").short_name('o').help("Update owner field"));
}

}  // namespace qel::cli
