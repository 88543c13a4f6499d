#pragma once

#include <string_view>

#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/create/locks.h"

namespace qel::sdk::transaction {
class TransactionData;
}

namespace qel::cli {

// Each converts its options (nothing is sent when one does not convert), then submits.
CliResult<void> create_lock(const CreateLockArgs& args, CreateRun& run);
CliResult<void> release_lock(const ReleaseLockArgs& args, CreateRun& run);
CliResult<void> redeem_locks_for_cycle(const RedeemLocksForCycleArgs& args, CreateRun& run);

// Signs the transaction with the run's context id and sends it; prints "{label}:" on the error
// stream and the transaction id on the output.
CliResult<void> submit_transaction(CreateRun& run, std::string_view label,
                                   sdk::transaction::TransactionData data);

}  // namespace qel::cli
