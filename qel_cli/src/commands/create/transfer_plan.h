#pragma once

// The transfer that a transfer subcommand sends: one step, its metadata and its context id.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/cli_error.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/ctx.h"
#include "sdk/src/builders/transfer_builder.h"

namespace qel::cli {

// One transfer ready to sign: its single step and context id, and whether to only initiate it.
struct TransferPlan {
  Ctx<TransferBuilder> request;
  bool no_commit = false;
};

// The plan of one step from `from` to `to`. The step carries a memo item when a memo is given
// (an empty one too), then a contract item when a contract is given. A contract gives the
// context id (its id), so a non-empty `context_id` beside it is refused.
CliResult<TransferPlan> build_transfer_plan(const AccountId& from, const AccountId& to,
                                            std::uint64_t amount, std::optional<std::string> memo,
                                            std::optional<sdk::metadata::Contract> contract,
                                            std::string context_id, bool no_commit);

// The contract in the file at `path` as typed (no other check): the system's text when it
// cannot be read, the decoder's when it is no contract.
CliResult<sdk::metadata::Contract> read_contract_file(const std::string& path);

}  // namespace qel::cli
