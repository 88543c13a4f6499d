#pragma once

#include <string>

#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
class AccountMetadata;
}

namespace qel::collections::accounts {

// Account metadata as the convert command shows it; empty texts other than the id are left
// out of prints, and the wire's isin, dti and issuer bank id are never shown.
struct AccountMetadata {
  std::string id;     // the id bytes in lower-case hex, whatever their length
  std::string owner;  // standard base64
  std::string name;
  std::string public_name;
  std::string profile_image_url;

  // Never fails.
  static TextResult<AccountMetadata> try_from(sdk::model::AccountMetadata wire);
};

constexpr auto describe(Tag<AccountMetadata>) {
  return record("AccountMetadata", field("id", &AccountMetadata::id),
                skip_if_empty(field("owner", &AccountMetadata::owner)),
                skip_if_empty(field("name", &AccountMetadata::name)),
                skip_if_empty(field("public_name", &AccountMetadata::public_name)),
                skip_if_empty(field("profile_image_url", &AccountMetadata::profile_image_url)));
}

}  // namespace qel::collections::accounts
