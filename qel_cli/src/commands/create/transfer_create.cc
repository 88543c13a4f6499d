/*
 * Turns the transfer subcommand's options into one ledger transfer. create_transfer either passes
 * the amount straight through or, with `rebalance`, reads the sending account's balance to pick
 * the direction and size of the move. transfer_funds then reads any contract file, builds the plan
 * and sends it, only initiating it when `no_commit` is set.
 */
#include "qel_cli/src/commands/create/transfer_create.h"

#include <utility>

#include "qel_cli/src/commands/create/transfer_plan.h"
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel::cli {

CliResult<void> create_transfer(const CreateTransferArgs& args, CreateRun& run) {
  if (!args.rebalance) {
    return transfer_funds(args, args.from_account, args.to_account, args.amount, run);
  }
  // Rebalancing needs the current balance, so a failed lookup ends the command before anything is
  // sent.
  auto account = run.ledger_client().get_account(args.from_account);
  if (!account) return tl::unexpected(CliError(std::move(account.error())));
  const std::uint64_t balance = account->balance;
  // The smaller value is always taken from the larger: no wrap-around.
  if (balance > args.amount) {
    // Above target the excess leaves: balance 100 with amount 30 sends 70 from from_account to
    // to_account.
    return transfer_funds(args, args.from_account, args.to_account, balance - args.amount, run);
  }
  if (balance < args.amount) {
    // Below target the two accounts swap roles: balance 30 with amount 100 sends 70 from
    // to_account into from_account.
    return transfer_funds(args, args.to_account, args.from_account, args.amount - balance, run);
  }
  run.note("current balance is already at target\n");
  return {};
}

CliResult<void> transfer_funds(const CreateTransferArgs& args, const AccountId& from,
                               const AccountId& to, std::uint64_t amount, CreateRun& run) {
  std::optional<sdk::metadata::Contract> contract;
  if (args.contract) {
    // The contract file is read before the plan is built, so a bad file stops the command with
    // nothing sent.
    auto read = read_contract_file(*args.contract);
    if (!read) return tl::unexpected(std::move(read.error()));
    contract = std::move(*read);
  }
  auto plan = build_transfer_plan(from, to, amount, args.memo, std::move(contract),
                                  run.context_id(), args.no_commit);
  if (!plan) return tl::unexpected(std::move(plan.error()));
  QelCoreClient& client = run.ledger_client();
  auto tx_id = plan->no_commit ? initiate_transfer(client, std::move(plan->request))
                               : transfer(client, std::move(plan->request));
  if (!tx_id) return tl::unexpected(CliError(std::move(tx_id.error())));
  run.note("created transfer:\n");
  // The result of printing the transaction id is the command's result.
  return run.print_line(std::to_string(*tx_id));
}

}  // namespace qel::cli
