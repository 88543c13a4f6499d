/*
 * Builds the account-metadata document from options the call consumes; the owner and the texts are
 * moved out, so the args are spent afterwards.
 */
#include "qel_cli/src/commands/create/accounts.h"

#include <utility>

#include "sdk/model/model.pb.h"
#include "codecs/src/uuid.h"

namespace qel::cli {

sdk::model::AccountMetadata CreateAccountMetadataArgs::build_from_options(
    std::string default_owner) && {
  sdk::model::AccountMetadata document;
  const Uuid document_id = id ? *id : new_uuid_v4();
  document.set_id(std::string(document_id.begin(), document_id.end()));
  document.set_owner(owner ? std::move(owner->bytes) : std::move(default_owner));
  // An absent text becomes the empty string, so leaving a name out and passing "" produce the same
  // document.
  document.set_name(std::move(name).value_or(""));
  document.set_public_name(std::move(public_name).value_or(""));
  document.set_profile_image_url(std::move(profile_image_url).value_or(""));
  document.set_isin(std::move(isin).value_or(""));
  document.set_dti(std::move(dti).value_or(""));
  document.set_issuer_bank_id(std::move(issuer_bank_id).value_or(""));
  return document;
}

}  // namespace qel::cli
