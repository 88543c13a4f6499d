/*
 * Converts a wire AccountInfo, validating the account id and, when one is given, the parent id,
 * and moving the text fields out of the wire.
 */
#include "sdk/src/types/account_info.h"

namespace qel {

Result<AccountInfo> AccountInfo::try_from(sdk::model::AccountInfo wire) {
  auto id = AccountId::try_from_be_slice(wire.account_id());
  if (!id) return fail(id.error());
  AccountInfo info;
  info.account_id = *id;
  // The parent defaults to the account itself; only a non-empty wire parent replaces it, and a bad
  // one fails the whole conversion.
  info.parent_account_id = *id;
  if (!wire.parent_account_id().empty()) {
    auto parent = AccountId::try_from_be_slice(wire.parent_account_id());
    if (!parent) return fail(parent.error());
    info.parent_account_id = *parent;
  }
  info.public_name = std::move(*wire.mutable_public_name());
  info.profile_image_url = std::move(*wire.mutable_profile_image_url());
  info.code = std::move(*wire.mutable_code());
  info.display_code = std::move(*wire.mutable_display_code());
  info.decimal_places = wire.decimal_places();
  return info;
}

}  // namespace qel
