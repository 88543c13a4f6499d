/*
 * Builds the account-set document and consumes the args: the owner's bytes are moved out, so the
 * args must not be used after the call.
 */
#include "qel_cli/src/commands/create/account_sets.h"

#include <utility>

#include "sdk/model/model.pb.h"
#include "codecs/src/uuid.h"

namespace qel::cli {

sdk::model::AccountSet CreateAccountSetArgs::build_from_options(std::string default_owner) && {
  sdk::model::AccountSet document;
  // Without a given id, each call draws a fresh random id.
  const Uuid document_id = id ? *id : new_uuid_v4();
  document.set_id(std::string(document_id.begin(), document_id.end()));
  document.set_owner(owner ? std::move(owner->bytes) : std::move(default_owner));
  for (const AccountId& account : accounts) document.add_accounts(account.to_bytes());
  return document;
}

}  // namespace qel::cli
