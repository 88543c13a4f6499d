#pragma once

#include <cstdint>

#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/create/transfer.h"

namespace qel::cli {

// Moves `amount`, or with `rebalance` brings the sending account's balance to `amount` by
// moving the difference one way or the other.
CliResult<void> create_transfer(const CreateTransferArgs& args, CreateRun& run);

// Sends one transfer of `amount` from `from` to `to` with the memo, contract and no-commit
// setting of `args`, and prints "created transfer:" and its transaction id.
CliResult<void> transfer_funds(const CreateTransferArgs& args, const AccountId& from,
                               const AccountId& to, std::uint64_t amount, CreateRun& run);

}  // namespace qel::cli
