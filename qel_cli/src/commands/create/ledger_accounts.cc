#include "qel_cli/src/commands/create/ledger_accounts.h"

#include <utility>

namespace qel::create {

bool CreateLedgerAccountArgs::has_metadata() const {
  return owner || name || public_name || profile_image_url || isin || dti || issuer_bank_id;
}

CreateAccountMetadataArgs CreateLedgerAccountArgs::to_metadata_args() const {
  CreateAccountMetadataArgs metadata;
  metadata.owner = owner;
  metadata.name = name;
  metadata.public_name = public_name;
  metadata.profile_image_url = profile_image_url;
  metadata.isin = isin;
  metadata.dti = dti;
  metadata.issuer_bank_id = issuer_bank_id;
  return metadata;
}

Parsed<Ctx<AccountBuilder>> build_account(const CreateLedgerAccountArgs& args,
                                          std::string context_id) {
  AccountBuilder builder;
  if (args.parent_account) {
    // A child holds its parent's instrument: the instrument options are not read.
    builder.parent(*args.parent_account);
  } else {
    if (!args.code) return tl::unexpected(std::string("Instrument code missing"));
    if (!args.decimals) return tl::unexpected(std::string("Instrument decimals missing"));
    builder.instrument(*args.code, *args.decimals, args.description, args.display_code);
  }
  builder.issuance(args.issuance)
      .frozen(args.frozen)
      .balance_limit(args.holding_limit.value_or(0))
      .issuance_limit(args.issuance_limit.value_or(0));
  return Ctx<AccountBuilder>{std::move(builder), std::move(context_id)};
}

}  // namespace qel::create
