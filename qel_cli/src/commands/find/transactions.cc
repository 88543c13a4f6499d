/*
 * Chooses between two ledger queries. With an account it groups that account's transactions;
 * without one it lists the transactions of the run's context id. Both paths set the same range and
 * limit on a TxnFilter before the call and print the result in the chosen format.
 */
#include "qel_cli/src/commands/find/transactions.h"

#include "qel_cli/src/commands/find/print_found.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli::find {

CliResult<void> find(const FindTransactionArgs& args, Context& context) {
  if (args.account) {
    QelCoreClient& client = context.ledger_client();
    auto filter = TxnFilter<GroupingFilter>::by_account(*args.account);
    filter.min_tx(args.min_tx_id).max_tx(args.max_tx_id).limit(args.limit);
    auto groups = client.group_transactions(std::move(filter));
    if (!groups) return tl::unexpected(std::move(groups.error()));
    return print_found(*groups, args.format);
  }
  // The range and the limit hold here too, not only with an account.
  auto filter = TxnFilter<TransactionsFilter>::by_context_id(context.context_id());
  // With the default maximum of all ones, the range has no upper bound unless --max-tx-id is
  // given.
  filter.min_tx(args.min_tx_id).max_tx(args.max_tx_id).limit(args.limit);
  auto transactions = context.ledger_client().list_transactions(std::move(filter));
  if (!transactions) return tl::unexpected(std::move(transactions.error()));
  return print_found(*transactions, args.format);
}

}  // namespace qel::cli::find
