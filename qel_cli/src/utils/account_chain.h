#pragma once

#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "sdk/src/account/account_id.h"

namespace qel::cli {

// Reads account chain notation, "[1,2;3]": the root, the levels after commas and, for a leaf, a
// semicolon and the leaf index; white space around the text and every number is ignored. Fails
// with "invalid account chain format: ..." without the brackets, the integer parser's message,
// or the account-id error of an index out of range or a chain too deep.
CliResult<AccountId> account_id_from_str(std::string_view text);

// Writes the id in chain notation, "[1, 2; 3]", as one line on standard output.
CliResult<void> pprint_account_id(const AccountId& id);

}  // namespace qel::cli
