#pragma once

#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/create/ledger_accounts.h"

namespace qel::cli {

// Opens the ledger account unless `id` names one that exists, then stores its metadata document
// under the account's id when a metadata option is given. Prints the account id in hex.
CliResult<void> create_ledger_account(const CreateLedgerAccountArgs& args, CreateRun& run);

}  // namespace qel::cli
