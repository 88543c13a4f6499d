#pragma once

#include <cstdint>
#include <string>

#include "sdk/model/model.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// An account's names and instrument, and its parent (itself when it has none). Not printed:
// its users read the fields.
struct AccountInfo {
  AccountId account_id;
  AccountId parent_account_id;
  std::string public_name;
  std::string profile_image_url;
  std::string code;
  std::string display_code;
  std::uint32_t decimal_places = 0;

  // InvalidAccountId for a bad account id, or for a non-empty parent id that is bad.
  static Result<AccountInfo> try_from(sdk::model::AccountInfo wire);

  friend bool operator==(const AccountInfo&, const AccountInfo&) = default;
};

}  // namespace qel
