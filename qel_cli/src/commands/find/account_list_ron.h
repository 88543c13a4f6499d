#pragma once

// The RON reading of `find balances`: one list of Account records, each a parenthesised record
// with the field id (other fields passed over), optionally named Account.

#include <string_view>
#include <vector>

#include "qel_cli/src/commands/find/accounts.h"
#include "codecs/src/text_error.h"

namespace qel::cli::find {

// The records in list order, or the first fault as "L:C: message" (1-based line and column).
TextResult<std::vector<accounts::Account>> read_ron_account_list(std::string_view text);

}  // namespace qel::cli::find
