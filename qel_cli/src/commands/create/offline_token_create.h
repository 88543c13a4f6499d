#pragma once

#include <cstdint>
#include <string>

#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/create/create_run.h"

namespace qel::cli {

// The file an offline token is kept in: "./ot-{id}.tok", the transaction id as sixteen
// lower-case hex digits (its eight big-endian bytes).
std::string offline_token_file_name(std::uint64_t tx_id);

// Has the ledger issue an offline token from the account to the signer's key, prints
// "txn-id: {id}" as soon as it is accepted, then writes the token's encoding to its file
// (replacing one of that name; owner-only; whole or not at all) and prints
// "created offline token: {file}". A response without a token fails with "no token returned".
// The token's private file is made in the working folder before the ledger is asked, so a
// folder that cannot keep it ends the run before anything is sent; where the file's name is
// refused, the token stays in that file under a fresh name (or, where the folder takes no new
// name, under its hidden one), which the error line gives with the transaction: a token that
// the ledger issued is never dropped. A token that took its name is kept there, whatever fails
// after (the folder's flush, which still ends the run): the line names that file.
CliResult<void> create_offline_token(const CreateOfflineToken& args, CreateRun& run);

}  // namespace qel::cli
