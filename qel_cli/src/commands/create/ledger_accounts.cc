/*
 * The seven fields tested in has_metadata are exactly those copied by to_metadata_args, so the two
 * must change together.
 */
#include "qel_cli/src/commands/create/ledger_accounts.h"

#include <utility>

namespace qel::cli {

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

}  // namespace qel::cli
