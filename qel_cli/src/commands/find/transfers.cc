/*
 * Turns the parsed transfer options into one TxnFilter and gives it to the ledger client, which
 * runs either a plain or an enhanced transfer listing. transfer_filter picks the subject first,
 * then sets range, limit, child accounts and state; to_wire_state maps the CLI's own state order
 * onto the wire enum.
 */
#include "qel_cli/src/commands/find/transfers.h"

#include "qel_cli/src/commands/find/print_found.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/qel_core_client.h"
#include "codecs/src/hex.h"

namespace qel::cli::find {

using WireState = sdk::transaction::FinalizedTransfer;

sdk::transaction::FinalizedTransfer::TransferState to_wire_state(TransferState state) {
  switch (state) {
    case TransferState::Accepted: return WireState::ACCEPTED;
    case TransferState::Pending: return WireState::PENDING;
    case TransferState::Expired: return WireState::EXPIRED;
    case TransferState::Rejected: return WireState::REJECTED;
  }
  // Reached only by a value outside the four enumerators, which becomes the unspecified wire
  // state.
  return WireState::TRANSFER_STATE_UNSPECIFIED;
}

CliResult<TxnFilter<TransferFilter>> transfer_filter(const FindTransferArgs& args) {
  std::optional<TxnFilter<TransferFilter>> filter;
  if (args.account) {
    // The account wins when both are set, which a batch record allows even though the command line
    // forbids it.
    filter = TxnFilter<TransferFilter>::by_account(*args.account);
  } else if (args.context_id) {
    auto bytes = decode_hex(*args.context_id);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    filter = TxnFilter<TransferFilter>::by_context_id(std::move(*bytes));
  } else {
    return cli_fail("Missing account or context_id filter");
  }
  filter->include_child_accounts(args.include_child_accounts)
      .min_tx(args.min_tx_id)
      .max_tx(args.max_tx_id.value_or(~std::uint64_t{0}))
      .limit(args.limit)
      .state(args.status ? to_wire_state(*args.status) : WireState::TRANSFER_STATE_UNSPECIFIED);
  return std::move(*filter);
}

CliResult<void> find(const FindTransferArgs& args, Context& context) {
  // The filter is built before the client is fetched, so a missing or undecodable filter is
  // reported first.
  auto filter = transfer_filter(args);
  if (!filter) return tl::unexpected(std::move(filter.error()));
  QelCoreClient& client = context.ledger_client();
  if (args.enhanced) {
    auto transfers = client.get_enhanced_transfers(std::move(*filter));
    if (!transfers) return tl::unexpected(std::move(transfers.error()));
    return print_found(*transfers, args.format);
  }
  auto transfers = client.list_transfers(std::move(*filter));
  if (!transfers) return tl::unexpected(std::move(transfers.error()));
  return print_found(*transfers, args.format);
}

}  // namespace qel::cli::find
