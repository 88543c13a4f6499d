#pragma once

// The account subcommand's options: the ledger account to open and, when any descriptive
// option is given, the account-metadata document stored under the same id.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/commands/create/accounts.h"
#include "qel_cli/src/commands/create/parsed.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/account_builder.h"
#include "sdk/src/builders/ctx.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/format/describe.h"

namespace qel::create {

struct CreateLedgerAccountArgs {
  std::optional<AccountId> id{};  // only looked up, never sent
  std::optional<PublicKey> owner{};
  std::optional<std::string> name{};
  std::optional<std::string> public_name{};
  std::optional<std::string> profile_image_url{};
  std::optional<std::string> isin{};
  std::optional<std::string> dti{};
  std::optional<AccountId> parent_account{};
  bool frozen = false;
  bool issuance = false;
  std::optional<std::string> code{};
  std::optional<std::uint32_t> decimals{};
  std::optional<std::string> description{};
  std::optional<std::uint64_t> holding_limit{};
  std::optional<std::uint64_t> issuance_limit{};
  std::optional<std::string> display_code{};
  std::optional<std::string> issuer_bank_id{};

  // Whether any of the seven fields that only feed the metadata document is given.
  bool has_metadata() const;
  // The metadata fields copied into a metadata record with no id and `if_not_exists` false.
  CreateAccountMetadataArgs to_metadata_args() const;
};

constexpr auto describe(Tag<CreateLedgerAccountArgs>) {
  using A = CreateLedgerAccountArgs;
  return record("CreateLedgerAccountArgs", field("id", &A::id), field("owner", &A::owner),
                field("name", &A::name), field("public_name", &A::public_name),
                field("profile_image_url", &A::profile_image_url), field("isin", &A::isin),
                field("dti", &A::dti), field("parent_account", &A::parent_account),
                defaulted(field("frozen", &A::frozen)),
                defaulted(field("issuance", &A::issuance)), field("code", &A::code),
                field("decimals", &A::decimals), field("description", &A::description),
                field("holding_limit", &A::holding_limit),
                field("issuance_limit", &A::issuance_limit),
                field("display_code", &A::display_code),
                field("issuer_bank_id", &A::issuer_bank_id));
}

// The account to create with the transaction's context id: a child of `parent_account` without
// instrument, or a root whose instrument needs `code` ("Instrument code missing") and then
// `decimals` ("Instrument decimals missing"); flags and limits (0 when absent) in both cases.
Parsed<Ctx<AccountBuilder>> build_account(const CreateLedgerAccountArgs& args,
                                          std::string context_id);

}  // namespace qel::create
