/*
 * The account option record is filled by the spec in command_line. create_ledger_account passes
 * the whole record to build_account for the ledger account, and copies the seven metadata fields
 * into the metadata document's options. The field names in describe mirror the member names one
 * for one.
 */
#pragma once

// The account subcommand's options: the ledger account to open and, when any descriptive
// option is given, the account-metadata document stored under the same id.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/accounts.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

struct CreateLedgerAccountArgs {
  std::optional<AccountId> id{};  // only looked up, never sent
  std::optional<PublicKey> owner{};
  std::optional<std::string> name{};
  std::optional<std::string> public_name{};
  std::optional<std::string> profile_image_url{};
  std::optional<std::string> isin{};
  std::optional<std::string> dti{};
  // Not a metadata field, so it goes only to the account plan; the command line refuses it
  // together with any instrument option.
  std::optional<AccountId> parent_account{};
  // Both flags default to false; describe wraps only these two in defaulted.
  bool frozen = false;
  bool issuance = false;
  std::optional<std::string> code{};
  // Requires --code, and --code in turn requires --decimals, so the two always come together.
  std::optional<std::uint32_t> decimals{};
  std::optional<std::string> description{};
  // A holding limit needs no other option and is allowed with --parent-account.
  std::optional<std::uint64_t> holding_limit{};
  // Per its help text, 0 means unlimited.
  std::optional<std::uint64_t> issuance_limit{};
  // Requires both --code and --decimals, and conflicts with --parent-account.
  std::optional<std::string> display_code{};
  // Goes to the metadata document only, like the owner, the names, the image url, the ISIN and the
  // DTI.
  std::optional<std::string> issuer_bank_id{};

  // Whether any of the seven fields that only feed the metadata document is given.
  bool has_metadata() const;
  // The metadata fields copied into a metadata record with no id and `if_not_exists` false.
  CreateAccountMetadataArgs to_metadata_args() const;
};

// Lists every member in declaration order under its own name; only the two bools are wrapped in
// defaulted.
constexpr auto describe(Tag<CreateLedgerAccountArgs>) {
  using A = CreateLedgerAccountArgs;
  return record("CreateLedgerAccountArgs", field("id", &A::id), field("owner", &A::owner),
                field("name", &A::name), field("public_name", &A::public_name),
                field("profile_image_url", &A::profile_image_url), field("isin", &A::isin),
                field("dti", &A::dti), field("parent_account", &A::parent_account),
                defaulted(field("frozen", &A::frozen)), defaulted(field("issuance", &A::issuance)),
                field("code", &A::code), field("decimals", &A::decimals),
                field("description", &A::description), field("holding_limit", &A::holding_limit),
                field("issuance_limit", &A::issuance_limit),
                field("display_code", &A::display_code),
                field("issuer_bank_id", &A::issuer_bank_id));
}

// The decimals, description, holding-limit and issuance-limit options, alike in `create account`
// and `update account`; `A` has those members.
template <class A>
constexpr auto instrument_and_limit_options() {
  // The dependencies as declared: --decimals needs --code, and --description needs both --code and
  // --decimals, while the two limit options stand alone. For example, "--description X" alone is
  // refused, but "--code USD --decimals 2 --description X" passes.
  return std::tuple(option(&A::decimals, "--decimals")
                        .short_name('d')
                        .help("Number of relevant currency decimals")
                        .requires_arg("--code"),
                    option(&A::description, "--description")
                        .alias("--desc")
                        .help("Asset description")
                        .requires_arg("--code")
                        .requires_arg("--decimals"),
                    option(&A::holding_limit, "--holding-limit")
                        .short_name('l')
                        .alias("--limit")
                        .alias("--hl")
                        .help("Holding balance limit"),
                    option(&A::issuance_limit, "--issuance-limit")
                        .alias("--il")
                        .help("Issuance limit (maximum outstanding issued balance; 0 = "
                              "unlimited)"));
}

// The options are spread over three tuples, with the shared instrument options in the middle, and
// all three are passed to with_args under the command "account", alias "la". --parent-account
// conflicts with the four instrument options but not with the limits, so a child account may still
// set --holding-limit or --issuance-limit.
constexpr auto command_line(Tag<CreateLedgerAccountArgs>) {
  using A = CreateLedgerAccountArgs;
  // The instrument options go together: any of them needs --code and --decimals, and none
  // goes with --parent-account (a child holds its parent's instrument).
  return with_args(
      command<A>("account", "Create a new account on the ledger").alias("la"),
      std::tuple(option(&A::id, "--id").help("Check for existing ledger account with this id"),
                 option(&A::owner, "--owner")
                     .short_name('o')
                     .help("Set owner of the account record"),
                 option(&A::name, "--name").help("Set a name for the ledger account"),
                 option(&A::public_name, "--public-name")
                     .alias("--pn")
                     .help("Set a name to be shown in transfers as Sender"),
                 option(&A::profile_image_url, "--profile-image-url")
                     .alias("--image")
                     .alias("--pi")
                     .help("Set profile image url"),
                 option(&A::isin, "--isin").help("Set ISIN for the issued asset"),
                 option(&A::dti, "--dti").help("Set DTI for the issued asset"),
                 option(&A::parent_account, "--parent-account")
                     .alias("--parent")
                     .alias("--pa")
                     .help("Set the parent account")
                     .conflicts_with("--code")
                     .conflicts_with("--decimals")
                     .conflicts_with("--description")
                     .conflicts_with("--display-code"),
                 flag(&A::frozen, "--frozen").short_name('f').help("Set freeze state to 'frozen'"),
                 flag(&A::issuance, "--issuance")
                     .short_name('i')
                     .help("Set account type to 'issuance'"),
                 option(&A::code, "--code")
                     .alias("--currency")
                     .alias("--symbol")
                     .alias("--cs")
                     .alias("--cc")
                     .help("Asset code (e.g. USD, or EUR)")
                     .requires_arg("--decimals")),
      instrument_and_limit_options<A>(),
      std::tuple(option(&A::display_code, "--display-code")
                     .alias("--dc")
                     .help("Unique display code for the instrument")
                     .requires_arg("--code")
                     .requires_arg("--decimals"),
                 option(&A::issuer_bank_id, "--issuer-bank-id").help("Set Issuer Bank Id")));
}

}  // namespace qel::cli
