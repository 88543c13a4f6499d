/*
 * Builds the transaction filter for listing actions and prints the result. actions_filter picks
 * the account when one is given, otherwise the context id passed in. It then applies the name, the
 * tx-id bounds and the limit. find reads the context id from the Context before asking it for the
 * ledger client.
 */
#include "qel_cli/src/commands/find/actions.h"

#include "qel_cli/src/commands/find/print_found.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli::find {

TxnFilter<ActionsFilter> actions_filter(const FindActionArgs& args, std::string context_id) {
  auto filter = args.account
                    ? TxnFilter<ActionsFilter>::by_account(args.name, *args.account)
                    : TxnFilter<ActionsFilter>::by_context_id(args.name, std::move(context_id));
  // The setters modify `filter` in place. With the defaults, the bounds 0 and the largest 64-bit
  // value admit every transaction id.
  filter.min_tx(args.min_tx_id).max_tx(args.max_tx_id).limit(args.limit);
  return filter;
}

CliResult<void> find(const FindActionArgs& args, Context& context) {
  auto filter = actions_filter(args, context.context_id());
  auto actions = context.ledger_client().list_actions(std::move(filter));
  if (!actions) return tl::unexpected(std::move(actions.error()));
  return print_found(*actions, args.format);
}

}  // namespace qel::cli::find
