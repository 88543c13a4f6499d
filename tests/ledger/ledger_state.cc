/*
 * Reads the in-memory ledger state: finds accounts by id and finalized transactions by their
 * 1-based id, and lists the account ids a finalized transaction touches, which the observation
 * streams and grouped queries use to filter by account.
 */
#include "tests/ledger/ledger_state.h"

#include "tests/ledger/account_ids.h"

namespace qel::test_support::ledger {
namespace {

using sdk::transaction::TransactionData;

// Appends the source and then the destination of every step, in step order; an account named by
// several steps, or at both ends of one, appears more than once.
void add_steps(const sdk::transaction::CreateTransfer& transfer, std::vector<std::string>& ids) {
  for (const auto& step : transfer.transfer_steps()) {
    ids.push_back(step.from_account_id());
    ids.push_back(step.to_account_id());
  }
}

}  // namespace

// Decides from the id's layout alone, through is_leaf_account, not from any stored field or
// children count.
bool Account::is_issuance() const { return !is_leaf_account(id); }

Account* LedgerState::find_account(std::string_view id) {
  // The map's key is std::string with the default comparator, so the view is copied into a string
  // to search; the returned pointer stays valid while that entry stays in the map.
  auto found = accounts.find(std::string(id));
  return found == accounts.end() ? nullptr : &found->second;
}

const sdk::FinalizedTransaction* LedgerState::find_transaction(std::uint64_t tx_id) const {
  // Ids are positions plus one: with three logged transactions, ids 1 to 3 map to log[0] to
  // log[2], and 0 or 4 give nullptr. The pointer points into the vector, so appending to log may
  // invalidate it.
  if (tx_id == 0 || tx_id > log.size()) return nullptr;
  return &log[tx_id - 1];
}

std::vector<std::string> involved_accounts(const sdk::FinalizedTransaction& transaction) {
  std::vector<std::string> ids;
  const auto& data = transaction.request().data();
  switch (data.data_case()) {
    case TransactionData::kTransfer:
      add_steps(data.transfer(), ids);
      break;
    case TransactionData::kInitiateTransfer:
      add_steps(data.initiate_transfer(), ids);
      break;
    case TransactionData::kCommitTransfer:
      // A commit takes its steps from the response's committed transfer, not from the request.
      add_steps(transaction.response().transfer_committed(), ids);
      break;
    case TransactionData::kCreateLedgerAccount:
      // The new account's id comes from the response, its parent from the request.
      ids.push_back(transaction.response().account_created());
      ids.push_back(data.create_ledger_account().parent_id());
      break;
    case TransactionData::kSetFreezeState:
      ids.push_back(data.set_freeze_state().account_id());
      break;
    case TransactionData::kSetInstrument:
      ids.push_back(data.set_instrument().account_id());
      break;
    case TransactionData::kSetBalanceLimit:
      ids.push_back(data.set_balance_limit().account_id());
      break;
    case TransactionData::kSetIssuanceLimit:
      ids.push_back(data.set_issuance_limit().account_id());
      break;
    case TransactionData::kSetDisplayCode:
      ids.push_back(data.set_display_code().account_id());
      break;
    case TransactionData::kSetMinCommits:
      ids.push_back(data.set_min_commits().account_id());
      break;
    case TransactionData::kInvokeAction:
      ids.push_back(data.invoke_action().from_account());
      if (data.invoke_action().target().has_account_id()) {
        ids.push_back(data.invoke_action().target().account_id());
      }
      break;
    case TransactionData::kCreateToken:
      ids.push_back(data.create_token().account_id());
      break;
    case TransactionData::kRedeemToken:
      ids.push_back(data.redeem_token().account_id());
      break;
    case TransactionData::kCreateLock:
      ids.push_back(data.create_lock().account_id());
      break;
    case TransactionData::kRedeemLocksForCycle:
      for (const auto& step : data.redeem_locks_for_cycle().steps()) {
        ids.push_back(step.holder_account_id());
        ids.push_back(step.issuance_account_id());
      }
      break;
    default:
      break;
  }
  // Drops the ids of unset fields and a root's empty parent id; duplicates stay.
  std::erase_if(ids, [](const std::string& id) { return id.empty(); });
  return ids;
}

}  // namespace qel::test_support::ledger
