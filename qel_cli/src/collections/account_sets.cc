/*
 * Converts a wire AccountSet into its shown form: the owner becomes base64, and each account's
 * bytes become an AccountId.
 */
#include "qel_cli/src/collections/account_sets.h"

#include "codecs/src/base64.h"
#include "sdk/model/model.pb.h"

namespace qel::collections::account_sets {

TextResult<AccountSet> AccountSet::try_from(sdk::model::AccountSet wire) {
  AccountSet out;
  // An id that uuid_from_bytes rejects leaves the nil UUID rather than failing the conversion.
  if (auto uuid = uuid_from_bytes(wire.id())) out.id = *uuid;
  out.owner = encode_base64(wire.owner());
  out.accounts.reserve(static_cast<std::size_t>(wire.accounts_size()));
  for (const std::string& bytes : wire.accounts()) {
    auto id = AccountId::try_from_be_slice(bytes);
    if (!id) return text_error(std::string(to_string(id.error())));
    out.accounts.push_back(*id);
  }
  return out;
}

}  // namespace qel::collections::account_sets
