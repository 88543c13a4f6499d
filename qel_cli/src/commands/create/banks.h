#pragma once

// The bank subcommand's options, the bank document they become, and its create flow.

#include <optional>
#include <string>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/bank_options.h"
#include "qel_cli/src/commands/create/bank_values.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
class Bank;
}

namespace qel::cli {

class CreateRun;

struct CreateBankArgs {
  bool if_not_exists = false;  // carried only: an existing bank is a note either way
  std::optional<Uuid> id{};
  std::optional<PublicKey> owner{};
  std::optional<std::string> short_name{};
  std::optional<std::string> display_name{};
  std::vector<BankAccountRefArgs> accounts{};  // in the order given
  std::optional<BankStatusArgs> status{};
  std::optional<CountryCodeArg> country_code{};
  std::optional<EndpointArg> endpoint{};
  std::optional<std::string> logo_url{};
  std::optional<std::string> description{};
  std::optional<Bic> bic_swift_code{};

  // The document: the given id or a new random one, the given owner or `default_owner`, the
  // accounts in order (the first id that is neither a UUID nor hex fails the build), status
  // Active unless given, absent texts empty.
  CliResult<sdk::model::Bank> build_from_options(std::string default_owner) &&;
};

constexpr auto describe(Tag<CreateBankArgs>) {
  using A = CreateBankArgs;
  return record("CreateBankArgs", defaulted(field("if_not_exists", &A::if_not_exists)),
                field("id", &A::id), field("owner", &A::owner),
                field("short_name", &A::short_name), field("display_name", &A::display_name),
                field("accounts", &A::accounts), field("status", &A::status),
                field("country_code", &A::country_code), field("endpoint", &A::endpoint),
                field("logo_url", &A::logo_url), field("description", &A::description),
                field("bic_swift_code", &A::bic_swift_code));
}

constexpr auto command_line(Tag<CreateBankArgs>) {
  using A = CreateBankArgs;
  return with_bank_options<A>(
      command<A>("bank", "Create a new bank metadata record on the ledger").alias("b"),
      std::tuple(flag(&A::if_not_exists, "--if-not-exists")
                     .short_name('e')
                     .help("Ignore error if item exists"),
                 option(&A::id, "--id").short_name('i').help("Set the bank's ID (e.g. uuid)"),
                 option(&A::owner, "--owner")
                     .short_name('o')
                     .help("Set owner of the bank record (public key, base64)")),
      option(&A::accounts, "--account")
          .short_name('a')
          .value_name("ACCOUNTS")
          .help("Add an account of the bank (Cbdc:<ID> or Drm:<ID>)")
          .long_help(k_bank_account_long_help));
}

// Creates the bank. With an id the ledger is asked first: a bank it knows is the note
// "bank {id} exists already" and nothing is sent; any failure of that question is passed over.
// Otherwise the document is stored like every other (store_create).
CliResult<void> create_bank(const CreateBankArgs& args, CreateRun& run);

}  // namespace qel::cli
