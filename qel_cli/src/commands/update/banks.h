#pragma once

// `update bank`: chosen fields of one bank document, with the bank values of `create bank`
// (bank_values.h); the country code is taken as typed here.
//
//   qel update bank ID --status suspended -a cbdc:01ab -a drm:02cd

#include <optional>
#include <string>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/bank_options.h"
#include "qel_cli/src/commands/create/bank_values.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/collections/document_update.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

struct UpdateBankArgs {
  using Document = sdk::model::Bank;
  Uuid id{};
  std::optional<std::string> owner{};  // standard base64, decoded when the update is built
  std::optional<std::string> short_name{};
  std::optional<std::string> display_name{};
  std::vector<BankAccountRefArgs> accounts{};  // the whole new list; empty: not given
  std::optional<BankStatusArgs> status{};
  std::optional<std::string> country_code{};
  std::optional<EndpointArg> endpoint{};
  std::optional<std::string> logo_url{};
  std::optional<std::string> description{};
  std::optional<Bic> bic_swift_code{};

  // Sets each given field in the fixed order owner, short_name, display_name, accounts,
  // status, country_code, endpoint, logo_url, description, bic_swift_code; true when any was
  // given. Fails with the base64 decoder's message or, for an account id that is neither a UUID
  // nor even-length hex, "id must be a uuid or hex".
  CliResult<bool> build_from_args(DocumentUpdate<Document>& update) &&;
};

// `accounts` must be present in a batch record, possibly as the empty list.
constexpr auto describe(Tag<UpdateBankArgs>) {
  using A = UpdateBankArgs;
  return record("UpdateBankArgs", field("id", &A::id), field("owner", &A::owner),
                field("short_name", &A::short_name), field("display_name", &A::display_name),
                field("accounts", &A::accounts), field("status", &A::status),
                field("country_code", &A::country_code), field("endpoint", &A::endpoint),
                field("logo_url", &A::logo_url), field("description", &A::description),
                field("bic_swift_code", &A::bic_swift_code));
}

constexpr auto command_line(Tag<UpdateBankArgs>) {
  using A = UpdateBankArgs;
  return with_bank_options<A>(
      command<A>("bank", "Update bank record").alias("b"),
      std::tuple(positional(&A::id, "ID"),
                 option(&A::owner, "--owner")
                     .short_name('o')
                     .help("Set owner of the account [metadata] record")),
      option(&A::accounts, "--account")
          .short_name('a')
          .value_name("ACCOUNTS")
          .help("Set account type associated with a ledger account")
          .long_help(k_bank_account_long_help));
}

}  // namespace qel::cli
