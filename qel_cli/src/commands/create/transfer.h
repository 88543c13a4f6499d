#pragma once

// The transfer subcommand's options. The plan they become is in transfer_plan.h.

#include <cstdint>
#include <optional>
#include <string>

#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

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

constexpr auto command_line(Tag<CreateTransferArgs>) {
  using A = CreateTransferArgs;
  return command<A>("transfer", "Create a new transfer")
      .alias("t")
      .args(option(&A::from_account, "--from-account").short_name('f').help("Set sending account"),
            option(&A::to_account, "--to-account").short_name('t').help("Set receiving account"),
            option(&A::amount, "--amount").short_name('a').help("Set amount"),
            option(&A::memo, "--memo").short_name('m').help("Set a memo"),
            option(&A::contract, "--contract").help("Attach a contract to a transfer").path(),
            flag(&A::rebalance, "--rebalance")
                .short_name('r')
                .help("If set account will rebalanced to the given amount")
                .hidden(),
            flag(&A::no_commit, "--no-commit")
                .short_name('n')
                .help("If set the transfer will only be initiated but not committed"));
}

}  // namespace qel::cli
