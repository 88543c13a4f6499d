#pragma once

// The transfer subcommand: its options, the plan they become and the run that sends it.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/commands/create/parsed.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/ctx.h"
#include "sdk/src/builders/transfer_builder.h"
#include "sdk/src/format/describe.h"

namespace qel::create {

struct CreateTransferArgs {
  AccountId from_account{};  // with `rebalance`: the account brought to `amount`
  AccountId to_account{};
  std::uint64_t amount = 0;  // minor units; with `rebalance`: the target balance
  std::optional<std::string> memo{};
  std::optional<std::string> contract{};  // path of an encoded contract
  bool rebalance = false;
  bool no_commit = false;  // only initiate: the transfer stays pending
};

// Every field but the two optional texts is required in a batch record, the flags included.
constexpr auto describe(Tag<CreateTransferArgs>) {
  using A = CreateTransferArgs;
  return record("CreateTransferArgs", field("from_account", &A::from_account),
                field("to_account", &A::to_account), field("amount", &A::amount),
                field("memo", &A::memo), field("contract", &A::contract),
                field("rebalance", &A::rebalance), field("no_commit", &A::no_commit));
}

// One transfer ready to sign: its single step and context id, and whether to only initiate it.
struct TransferPlan {
  Ctx<TransferBuilder> request;
  bool no_commit = false;
};

// The plan of one step from `from` to `to`. The step carries a memo item when a memo is given
// (an empty one too), then a contract item when a contract is given. A contract gives the
// context id (its id), so a non-empty `context_id` beside it is refused.
Parsed<TransferPlan> build_transfer_plan(const AccountId& from, const AccountId& to,
                                         std::uint64_t amount, std::optional<std::string> memo,
                                         std::optional<sdk::metadata::Contract> contract,
                                         std::string context_id, bool no_commit);

// The contract in the file at `path` as typed (no other check): the system's text when it
// cannot be read, the decoder's when it is no contract.
Parsed<sdk::metadata::Contract> read_contract_file(const std::string& path);

}  // namespace qel::create
