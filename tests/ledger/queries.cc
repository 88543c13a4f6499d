/*
 * Answers the ledger's unary queries. Each handler decodes its request, signed for all but chain
 * info and the offline key, reads LedgerState and returns the encoded answer or a not-found error.
 * The list queries walk the transfers map or the log from newest to oldest, keep what TxRange and
 * the request's filters allow, and stop once is_full says the limit is reached, so a limit returns
 * the newest matches.
 */
#include "tests/ledger/queries.h"

#include <algorithm>
#include <limits>

#include <google/protobuf/empty.pb.h>

#include "protos/src/service_methods.h"
#include "tests/ledger/account_ids.h"
#include "tests/ledger/accounts.h"

namespace qel::test_support::ledger {
namespace {

using sdk::FinalizedTransaction;
using sdk::transaction::FinalizedTransfer;
using sdk::transaction::TransactionData;

constexpr std::uint64_t k_no_upper_bound = std::numeric_limits<std::uint64_t>::max();

// The range a query asks for; an upper bound of 0 means no bound.
struct TxRange {
  std::uint64_t min;
  std::uint64_t max;

  // A maximum of 0 becomes the largest uint64, so min 5 and max 0 select ids 5 and up, and min 0
  // with max 0 selects all.
  TxRange(std::uint64_t min_tx_id, std::uint64_t max_tx_id)
      : min(min_tx_id), max(max_tx_id == 0 ? k_no_upper_bound : max_tx_id) {}
  // Both ends are inclusive: min 3 and max 5 admit 3, 4 and 5.
  bool contains(std::uint64_t tx_id) const { return tx_id >= min && tx_id <= max; }
};

// A limit of 0 asks for everything.
bool is_full(std::size_t count, std::uint64_t limit) { return limit != 0 && count >= limit; }

// With children, a step end matches when is_eq_or_descendant accepts it for the account; otherwise
// only an exact id matches. Either end of any step is enough.
bool touches_account(const FinalizedTransfer& transfer, std::string_view account, bool with_children) {
  auto matches = [&](const std::string& id) {
    return with_children ? is_eq_or_descendant(id, account) : id == account;
  };
  return std::any_of(transfer.transfer_steps().begin(), transfer.transfer_steps().end(),
                     [&](const auto& step) { return matches(step.from_account_id()) || matches(step.to_account_id()); });
}

Answer<std::string> get_transfer(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::transaction::GetTransferRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  // Looks the transfer up by the transaction id it is keyed by.
  auto found = state.transfers.find(request->tx_id());
  if (found == state.transfers.end()) return tl::unexpected(not_found("transfer"));
  return protos::encode(found->second);
}

Answer<std::string> list_transfers(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::transaction::ListTransferRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  const TxRange range(request->min_tx_id(), request->max_tx_id());
  sdk::transaction::FinalizedTransfers answer;
  // Reverse iteration over the tx_id keys yields newest first, so a limit keeps the newest
  // matches.
  for (auto it = state.transfers.rbegin(); it != state.transfers.rend(); ++it) {
    const FinalizedTransfer& transfer = it->second;
    if (!range.contains(transfer.tx_id())) continue;
    if (request->has_account_id() &&
        !touches_account(transfer, request->account_id(), request->include_child_accounts())) {
      continue;
    }
    if (request->has_context_id() && transfer.context_id() != request->context_id()) continue;
    // TRANSFER_STATE_UNSPECIFIED means any state.
    if (request->state() != FinalizedTransfer::TRANSFER_STATE_UNSPECIFIED &&
        transfer.state() != request->state()) {
      continue;
    }
    *answer.add_transfers() = transfer;
    // With limit 2 the loop stops right after the second match; limit 0 never stops early.
    if (is_full(answer.transfers_size(), request->limit())) break;
  }
  return protos::encode(answer);
}

Answer<std::string> get_indexed_account(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::transaction::GetAccountRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  const Account* account = state.find_account(request->id());
  if (account == nullptr) return tl::unexpected(not_found("account"));
  return protos::encode(to_indexed_account(*account));
}

Answer<std::string> get_account_info(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::transaction::GetAccountRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  const Account* account = state.find_account(request->id());
  if (account == nullptr) return tl::unexpected(not_found("account"));
  std::optional<sdk::model::AccountMetadata> metadata;
  // Metadata lives as a document in the account-metadata collection under the account id; a
  // missing or undecodable document just leaves the metadata out instead of failing the query.
  if (const std::string* stored = state.documents.find("account-metadata", account->id)) {
    if (auto decoded = protos::decode<sdk::model::AccountMetadata>(*stored)) metadata = std::move(*decoded);
  }
  return protos::encode(to_account_info(*account, metadata ? &*metadata : nullptr));
}

std::optional<sdk::transaction::Action> to_action(const FinalizedTransaction& transaction) {
  // Only invoke_action transactions become actions; for any other the callers skip it or report
  // not found.
  if (!transaction.request().data().has_invoke_action()) return std::nullopt;
  const auto& invoked = transaction.request().data().invoke_action();
  sdk::transaction::Action action;
  action.set_tx_id(transaction.response().tx_id());
  action.set_name(invoked.name());
  // The context id is taken from the transaction request.
  action.set_context_id(transaction.request().context_id());
  action.set_from_account(invoked.from_account());
  if (invoked.has_target()) *action.mutable_target() = invoked.target();
  action.set_payload(invoked.payload());
  return action;
}

Answer<std::string> get_action(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::transaction::GetActionRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  const FinalizedTransaction* transaction = state.find_transaction(request->tx_id());
  // An unknown id and a transaction that is not an action both end as the same not-found error.
  auto action = transaction ? to_action(*transaction) : std::nullopt;
  if (!action) return tl::unexpected(not_found("action"));
  return protos::encode(*action);
}

Answer<std::string> list_actions(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::transaction::ListActionsRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  const TxRange range(request->min_tx_id(), request->max_tx_id());
  sdk::transaction::Actions answer;
  for (auto it = state.log.rbegin(); it != state.log.rend(); ++it) {
    auto action = to_action(*it);
    if (!action || !range.contains(action->tx_id())) continue;
    if (!request->name().empty() && action->name() != request->name()) continue;
    // The account filter matches either the sender or the target's account id.
    if (request->has_account_id() && action->from_account() != request->account_id() &&
        action->target().account_id() != request->account_id()) {
      continue;
    }
    if (request->has_context_id() && action->context_id() != request->context_id()) continue;
    *answer.add_actions() = std::move(*action);
    if (is_full(answer.actions_size(), request->limit())) break;
  }
  return protos::encode(answer);
}

Answer<std::string> get_chain_info(LedgerState& state, std::string_view bytes) {
  // Takes an unsigned empty message; a decode failure is returned as the answer's error.
  if (auto empty = decode_request<google::protobuf::Empty>(bytes); !empty) return tl::unexpected(empty.error());
  sdk::ChainInfo info;
  // Height equals the log size, which is also the id of the newest transaction since ids run from
  // 1.
  info.set_block_height(state.log.size());
  return protos::encode(info);
}

Answer<std::string> get_offline_key(LedgerState& state, std::string_view bytes) {
  if (auto empty = decode_request<google::protobuf::Empty>(bytes); !empty) return tl::unexpected(empty.error());
  sdk::OfflineKey key;
  // Only the public key is handed out; the secret key stays in the state.
  key.set_offline_pk(state.offline_public_key);
  return protos::encode(key);
}

Answer<std::string> get_transaction(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::GetTransactionRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  const FinalizedTransaction* transaction = state.find_transaction(request->tx_id());
  if (transaction == nullptr) return tl::unexpected(not_found("transaction"));
  return protos::encode(*transaction);
}

Answer<std::string> list_transactions(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::ListTransactionsRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  sdk::FinalizedTransactions answer;
  // Ids are answered in the order given, unknown ids are skipped, and range, context and limit are
  // ignored.
  if (!request->tx_ids().empty()) {
    // Specific ids win over every other selection.
    for (std::uint64_t tx_id : request->tx_ids()) {
      if (const auto* transaction = state.find_transaction(tx_id)) *answer.add_transactions() = *transaction;
    }
    return protos::encode(answer);
  }
  const TxRange range(request->min_tx_id(), request->max_tx_id());
  for (auto it = state.log.rbegin(); it != state.log.rend(); ++it) {
    if (!range.contains(it->response().tx_id())) continue;
    // An empty context id filters nothing.
    if (!request->context_id().empty() && it->request().context_id() != request->context_id()) continue;
    *answer.add_transactions() = *it;
    if (is_full(answer.transactions_size(), request->limit())) break;
  }
  return protos::encode(answer);
}

Answer<std::string> group_transactions(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::GroupTransactionsRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  const TxRange range(request->min_tx_id(), request->max_tx_id());
  sdk::GroupedFinalizedTransactions answer;
  // Newest first: a group takes its place from its newest transaction. A transaction without a
  // context id is a group of its own.
  std::map<std::string, int> group_of_context;
  // With transactions 1 and 3 in context A and 2 without one, the walk makes group 0 from 3, group
  // 1 from 2, then adds 1 to group 0, giving [3, 1] and [2].
  for (auto it = state.log.rbegin(); it != state.log.rend(); ++it) {
    if (!range.contains(it->response().tx_id())) continue;
    if (!request->account_id().empty()) {
      const auto ids = involved_accounts(*it);
      // Exact ids only; there is no option to include child accounts here.
      if (std::find(ids.begin(), ids.end(), request->account_id()) == ids.end()) continue;
    }
    const std::string& context = it->request().context_id();
    auto known = context.empty() ? group_of_context.end() : group_of_context.find(context);
    if (known == group_of_context.end()) {
      // A full group count skips new groups but keeps walking, so later transactions still join
      // groups already opened: with limit 1 in the example, 2 is skipped and 1 still joins group
      // 0.
      if (is_full(answer.groups_size(), request->limit_groups())) continue;
      // Empty contexts are never recorded, so each one opens a fresh group.
      if (!context.empty()) known = group_of_context.emplace(context, answer.groups_size()).first;
      *answer.add_groups()->add_transactions() = *it;
    } else {
      *answer.mutable_groups(known->second)->add_transactions() = *it;
    }
  }
  return protos::encode(answer);
}

}  // namespace

// Registers every handler by its method path; a repeated path keeps the last handler.
void add_ledger_queries(Routes& routes) {
  routes.unary[protos::k_query_get_transfer.path] = get_transfer;
  routes.unary[protos::k_query_list_transfers.path] = list_transfers;
  routes.unary[protos::k_query_get_indexed_account.path] = get_indexed_account;
  routes.unary[protos::k_query_get_account_info.path] = get_account_info;
  routes.unary[protos::k_query_get_action.path] = get_action;
  routes.unary[protos::k_query_list_actions.path] = list_actions;
  routes.unary[protos::k_query_get_chain_info.path] = get_chain_info;
  routes.unary[protos::k_query_get_offline_key.path] = get_offline_key;
  routes.unary[protos::k_query_get_transaction.path] = get_transaction;
  routes.unary[protos::k_query_list_transactions.path] = list_transactions;
  routes.unary[protos::k_query_group_transactions.path] = group_transactions;
}

}  // namespace qel::test_support::ledger
