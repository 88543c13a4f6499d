/*
 * Serves the observation streams: each handler decodes a signed request, builds a predicate over
 * finalized transactions and hands it to observe, which replays matching logged transactions as a
 * backlog and registers a selector with the subscriptions so that later transactions are pushed as
 * they finalize. Every pushed transaction travels alone in a FinalizedTransactions message. The
 * metrics stream instead encodes the counters passed to its selector and begins with the current
 * counters, with no replay.
 */
#include "tests/ledger/observations.h"

#include <algorithm>
#include <set>

#include "protos/src/service_methods.h"

namespace qel::test_support::ledger {
namespace {

using sdk::FinalizedTransaction;
using sdk::transaction::TransactionData;

// Which transactions an observation wants.
using Wants = std::function<bool(const FinalizedTransaction&)>;

// Transfer streams cover every kind that moves balances, including token creation and redemption
// and cycle redemption, not only plain transfers.
bool is_transfer_kind(TransactionData::DataCase kind) {
  switch (kind) {
    case TransactionData::kTransfer:
    case TransactionData::kInitiateTransfer:
    case TransactionData::kCommitTransfer:
    case TransactionData::kCreateToken:
    case TransactionData::kRedeemToken:
    case TransactionData::kRedeemLocksForCycle:
      return true;
    default:
      return false;
  }
}

// Account streams cover account creation and the per-account settings; actions, tokens and locks
// fall outside them.
bool is_account_kind(TransactionData::DataCase kind) {
  switch (kind) {
    case TransactionData::kCreateLedgerAccount:
    case TransactionData::kSetFreezeState:
    case TransactionData::kSetInstrument:
    case TransactionData::kSetBalanceLimit:
    case TransactionData::kSetIssuanceLimit:
    case TransactionData::kSetDisplayCode:
    case TransactionData::kSetMinCommits:
      return true;
    default:
      return false;
  }
}

// True when no accounts are named, or the transaction touches one of them.
bool involves(const FinalizedTransaction& transaction, const std::set<std::string>& accounts) {
  // An empty filter selects everything, so an observer naming no accounts gets every transaction
  // of the kind.
  if (accounts.empty()) return true;
  // Matching is by exact id from involved_accounts, so naming a parent account does not match its
  // descendants' transactions.
  const auto ids = involved_accounts(transaction);
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return accounts.count(id) != 0; });
}

bool names_collection(const sdk::DocumentOperations& operations, const std::string& collection) {
  return std::any_of(operations.operations().begin(), operations.operations().end(), [&](const sdk::Operation& op) {
    // Checks each operation kind in turn; an unset kind yields an empty collection name, which
    // never equals the non-empty name the callers pass.
    return op.insert_document().collection() == collection || op.update_document().collection() == collection ||
           op.delete_document().collection() == collection || op.insert_collection().name() == collection ||
           op.insert_index().collection() == collection;
  });
}

std::string one_transaction(const FinalizedTransaction& transaction) {
  sdk::FinalizedTransactions message;
  *message.add_transactions() = transaction;
  return protos::encode(message);
}

// Opens an observation of the transactions that `wants` selects, replaying the logged ones
// from `starting_from` when the request names a starting point.
std::shared_ptr<GrpcStream> observe(LedgerState& state, Wants wants, const sdk::TxId* starting_from) {
  std::vector<std::string> backlog;
  // Without a starting point only transactions finalized after the observation opens are sent; a
  // starting id of 0 or 1 replays the whole log, oldest first.
  if (starting_from != nullptr) {
    for (const auto& transaction : state.log) {
      if (transaction.response().tx_id() >= starting_from->tx_id() && wants(transaction)) {
        backlog.push_back(one_transaction(transaction));
      }
    }
  }
  // The selector copies `wants` because it outlives this call; it runs once per later transaction
  // and returns nothing for those it skips.
  Selector selector = [wants](const FinalizedTransaction& transaction,
                              const sdk::TransactionMetrics&) -> std::optional<std::string> {
    if (!wants(transaction)) return std::nullopt;
    return one_transaction(transaction);
  };
  return state.subscriptions.open(std::move(selector), std::move(backlog), state.stream_lifetime);
}

std::set<std::string> account_set(const google::protobuf::RepeatedPtrField<std::string>& ids) {
  return {ids.begin(), ids.end()};
}

Answer<std::shared_ptr<GrpcStream>> observe_transfers(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::ObserveAccountsRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  auto accounts = account_set(request->involved_accounts());
  // Takes its account filter from the same request type as account observations.
  return observe(state, [accounts](const FinalizedTransaction& transaction) {
    return is_transfer_kind(transaction.request().data().data_case()) && involves(transaction, accounts);
  }, request->has_starting_from() ? &request->starting_from() : nullptr);
}

Answer<std::shared_ptr<GrpcStream>> observe_accounts(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::ObserveAccountsRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  auto accounts = account_set(request->involved_accounts());
  return observe(state, [accounts](const FinalizedTransaction& transaction) {
    return is_account_kind(transaction.request().data().data_case()) && involves(transaction, accounts);
  }, request->has_starting_from() ? &request->starting_from() : nullptr);
}

Answer<std::shared_ptr<GrpcStream>> observe_actions(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::ObserveActionsRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  auto accounts = account_set(request->involves_accounts());
  // An empty name matches every action; the account filter matches the sender or an account
  // target, both of which involved_accounts lists.
  return observe(state, [accounts, name = request->name()](const FinalizedTransaction& transaction) {
    const auto& data = transaction.request().data();
    return data.has_invoke_action() && (name.empty() || data.invoke_action().name() == name) &&
           involves(transaction, accounts);
  }, request->has_starting_from() ? &request->starting_from() : nullptr);
}

Answer<std::shared_ptr<GrpcStream>> observe_resources(LedgerState& state, std::string_view bytes) {
  auto request = open_signed_request<sdk::ObserveResourcesRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  // Selects only document-operation transactions, by collection; an empty collection selects all
  // of them.
  return observe(state, [collection = request->collection()](const FinalizedTransaction& transaction) {
    const auto& data = transaction.request().data();
    return data.has_document_operations() &&
           (collection.empty() || names_collection(data.document_operations(), collection));
  }, request->has_starting_from() ? &request->starting_from() : nullptr);
}

Answer<std::shared_ptr<GrpcStream>> observe_metrics(LedgerState& state, std::string_view bytes) {
  // The request is only decoded and checked; its accounts and starting point play no part.
  auto request = open_signed_request<sdk::ObserveAccountsRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  // The counters as they stand now, then again after every transaction.
  Selector selector = [](const FinalizedTransaction&,
                         const sdk::TransactionMetrics& metrics) -> std::optional<std::string> {
    return protos::encode(metrics);
  };
  return state.subscriptions.open(std::move(selector), {protos::encode(state.metrics)}, state.stream_lifetime);
}

}  // namespace

// Keys each handler by its method path; assigning again to a path replaces its handler.
void add_observations(Routes& routes) {
  routes.streams[protos::k_query_observe_transfers.path] = observe_transfers;
  routes.streams[protos::k_query_observe_accounts.path] = observe_accounts;
  routes.streams[protos::k_query_observe_actions.path] = observe_actions;
  routes.streams[protos::k_query_observe_resources.path] = observe_resources;
  routes.streams[protos::k_query_observe_metrics.path] = observe_metrics;
}

}  // namespace qel::test_support::ledger
