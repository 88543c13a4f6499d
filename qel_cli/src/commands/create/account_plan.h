#pragma once

// The ledger account that an account subcommand creates.

#include <string>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/create/ledger_accounts.h"
#include "sdk/src/builders/account_builder.h"
#include "sdk/src/builders/ctx.h"

namespace qel::cli {

// The account to create with the transaction's context id: a child of `parent_account` without
// instrument, or a root whose instrument needs `code` ("Instrument code missing") and then
// `decimals` ("Instrument decimals missing"); flags and limits (0 when absent) in both cases.
CliResult<Ctx<AccountBuilder>> build_account(const CreateLedgerAccountArgs& args,
                                             std::string context_id);

}  // namespace qel::cli
