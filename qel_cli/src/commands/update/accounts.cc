/*
 * Turns the parsed options of `update account-metadata` into one document update; the owner goes
 * first through apply_owner, so a failing owner returns before any other field is set.
 */
#include "qel_cli/src/commands/update/accounts.h"

#include <utility>

#include "qel_cli/src/commands/update/store_update.h"

namespace qel::cli {

CliResult<bool> UpdateAccountArgs::build_from_args(DocumentUpdate<Document>& update) && {
  if (auto owned = apply_owner(owner, update); !owned) return tl::unexpected(owned.error());
  if (name) update.name(std::move(*name));
  if (public_name) update.public_name(std::move(*public_name));
  if (profile_image_url) update.profile_image_url(std::move(*profile_image_url));
  if (isin) update.isin(std::move(*isin));
  if (dti) update.dti(std::move(*dti));
  if (issuer_bank_id) update.issuer_bank_id(std::move(*issuer_bank_id));
  // Only presence is tested, so an empty string still counts as given.
  return owner || name || public_name || profile_image_url || isin || dti || issuer_bank_id;
}

}  // namespace qel::cli
