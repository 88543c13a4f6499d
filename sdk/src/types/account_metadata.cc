/*
 * Copies a wire AccountMetadata field by field, moving its strings out of the by-value wire; no
 * step here can fail.
 */
#include "sdk/src/types/account_metadata.h"

namespace qel {

Result<AccountMetadata> AccountMetadata::try_from(sdk::model::AccountMetadata wire) {
  AccountMetadata metadata;
  // from_bytes returns the id directly, so there is no error to pass on.
  metadata.id = ResourceId::from_bytes(wire.id());
  metadata.owner = PublicKey{std::move(*wire.mutable_owner())};
  metadata.profile_image_url = std::move(*wire.mutable_profile_image_url());
  metadata.name = std::move(*wire.mutable_name());
  metadata.public_name = std::move(*wire.mutable_public_name());
  metadata.isin = std::move(*wire.mutable_isin());
  metadata.dti = std::move(*wire.mutable_dti());
  metadata.issuer_bank_id = std::move(*wire.mutable_issuer_bank_id());
  return metadata;
}

}  // namespace qel
