/*
 * Converts wire account metadata into its shown form. The id becomes hex and the owner base64. The
 * three name texts are moved out of the wire message, which try_from owns because it takes it by
 * value.
 */
#include "qel_cli/src/collections/accounts.h"

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "sdk/model/model.pb.h"

namespace qel::collections::accounts {

TextResult<AccountMetadata> AccountMetadata::try_from(sdk::model::AccountMetadata wire) {
  AccountMetadata out;
  out.id = encode_hex(wire.id());
  out.owner = encode_base64(wire.owner());
  out.name = std::move(*wire.mutable_name());
  out.public_name = std::move(*wire.mutable_public_name());
  out.profile_image_url = std::move(*wire.mutable_profile_image_url());
  return out;
}

}  // namespace qel::collections::accounts
