/*
 * Sorts a finalized transaction by its request's data kind into a Transaction alternative, handing
 * the whole message to the Transfer, AccountUpdate or Action converter. The wire message is moved
 * into the chosen converter and is not touched afterwards. Grouped results are converted group by
 * group, yielding all groups or the first error.
 */
#include "sdk/src/types/transaction.h"

#include "sdk/src/types/convert_list.h"

namespace qel {

Result<Transaction> Transaction::try_from(sdk::FinalizedTransaction wire) {
  using Data = sdk::transaction::TransactionData;
  // Checked here because the switch below reads the data kind; the converters it delegates to look
  // for the other parts they need.
  if (!wire.has_request() || !wire.request().has_data()) {
    return fail(QelError::invalid_transaction());
  }
  switch (wire.request().data().data_case()) {
    case Data::kTransfer:
    case Data::kInitiateTransfer:
    case Data::kCommitTransfer:
    case Data::kCreateToken:
    case Data::kRedeemToken:
    case Data::kRedeemLocksForCycle: {
      auto transfer = Transfer::try_from(std::move(wire));
      if (!transfer) return fail(std::move(transfer.error()));
      return Transaction(std::move(*transfer));
    }
    case Data::kCreateLedgerAccount:
    case Data::kSetFreezeState:
    case Data::kSetInstrument:
    case Data::kSetBalanceLimit:
    case Data::kSetIssuanceLimit:
    case Data::kSetDisplayCode:
    case Data::kSetMinCommits: {
      auto update = AccountUpdate::try_from(std::move(wire));
      if (!update) return fail(std::move(update.error()));
      return Transaction(std::move(*update));
    }
    // These kinds put no fields into the result, so neither the data nor the response is read for
    // them.
    case Data::kDocumentOperations:
    case Data::kCreateLock:
    case Data::kReleaseLock:
      return Transaction(DocumentOperationsTx{});
    case Data::kInvokeAction: {
      auto action = Action::try_from(std::move(wire));
      if (!action) return fail(std::move(action.error()));
      return Transaction(std::move(*action));
    }
    // An unset kind, and any kind not listed, leaves the switch and ends in InvalidTransaction.
    case Data::DATA_NOT_SET:
      break;
  }
  return fail(QelError::invalid_transaction());
}

Result<std::vector<std::vector<Transaction>>> Transaction::try_from_groups(
    sdk::GroupedFinalizedTransactions wire) {
  std::vector<std::vector<Transaction>> groups;
  groups.reserve(static_cast<std::size_t>(wire.groups_size()));
  for (auto& group : *wire.mutable_groups()) {
    // A group's list conversion stops at its first bad transaction, and that error also ends the
    // loop over groups.
    auto converted = try_from_list<Transaction>(std::move(*group.mutable_transactions()));
    if (!converted) return fail(std::move(converted.error()));
    groups.push_back(std::move(*converted));
  }
  return groups;
}

}  // namespace qel
