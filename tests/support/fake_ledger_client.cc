/*
 * Implements each client call by building the request record a transport would build. Most calls
 * then go through `query`, which signs, records and runs the handler; the unsigned calls go
 * through `record` and their handler. The typed reads convert the wire answer with the shared
 * converters, and `observe` wraps `query` and turns the handler's item list into a stream. The
 * records and the next tx id live under mutex_, while the signer, handlers and account maps are
 * read without it.
 */
#include "tests/support/fake_ledger_client.h"

#include <utility>

#include "protos/src/tx_error.h"
#include "sdk/src/qel_core_client/request_with_id.h"
#include "sdk/src/types/convert_list.h"

namespace qel::test_support {
namespace {

// The status for a call whose handler is unset; the rpc name in the message tells a test which
// handler it missed.
QelError unscripted(const char* rpc) {
  return GrpcStatus{GrpcCode::Unimplemented, std::string("not scripted: ") + rpc, {}, {}};
}

QelError not_found(const char* what) {
  return GrpcStatus{GrpcCode::NotFound, std::string(what) + " not found", {}, {}};
}

template <class Request>
Request by_tx_id(std::uint64_t tx_id) {
  Request request;
  request.set_tx_id(tx_id);
  return request;
}

// A stream over items given at once.
template <class T>
Stream<T> stream_of(std::vector<Result<T>> items) {
  // The lambda owns the items and its own index. Each pull moves the next item out, so an empty
  // list ends the stream at once and no item is given twice.
  std::size_t next = 0;
  return make_stream<T>([items = std::move(items), next]() mutable -> std::optional<Result<T>> {
    if (next == items.size()) return std::nullopt;
    return std::move(items[next++]);
  });
}

}  // namespace

FakeLedgerClient::FakeLedgerClient(std::optional<signing::DynSignerWrapper> signer)
    : signer_(std::move(signer)) {}

// Returns a copy taken under the lock, so a test may read while other threads still call in.
std::vector<std::string> FakeLedgerClient::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<sdk::RequestEnvelope> FakeLedgerClient::envelopes() const {
  std::lock_guard lock(mutex_);
  return envelopes_;
}

void FakeLedgerClient::clear_records() {
  std::lock_guard lock(mutex_);
  // next_tx_id_ is not reset, so the default tx ids carry on after a clear.
  calls_.clear();
  envelopes_.clear();
}

Result<signing::DynSignerWrapper> FakeLedgerClient::signer() const {
  if (!signer_) return fail(QelError::no_signer());
  return *signer_;
}

// Changes signer_ without taking mutex_, which guards only the records and the tx id.
void FakeLedgerClient::set_signer(signing::DynSignerWrapper signer) { signer_ = std::move(signer); }

template <class Request>
Result<void> FakeLedgerClient::sign_and_record(const Request& request, const char* rpc) const {
  auto signer = this->signer();
  if (!signer) return fail(std::move(signer.error()));
  // The signed record is dropped: only whether signing succeeds matters here, and handlers are
  // given the unsigned request.
  auto signed_request = signer->sign_request(request);
  if (!signed_request) return fail(std::move(signed_request.error()));
  record(rpc);
  return {};
}

// Used for the calls this fake sends unsigned: bulk creation, chain info and the offline key.
void FakeLedgerClient::record(const char* rpc) const {
  std::lock_guard lock(mutex_);
  calls_.emplace_back(rpc);
}

template <class Request, class Answer>
Result<Answer> FakeLedgerClient::query(const char* rpc, const Handler<Request, Answer>& handler,
                                       const Request& request) const {
  // Signing and recording come before the handler check. An unscripted call therefore still shows
  // in calls() before it fails Unimplemented, while a missing signer fails first and records
  // nothing.
  if (auto sent = sign_and_record(request, rpc); !sent) return fail(std::move(sent.error()));
  if (!handler) return fail(unscripted(rpc));
  return handler(request);
}

Result<sdk::transaction::TransactionResponse> FakeLedgerClient::create_transaction(
    sdk::RequestEnvelope envelope) const {
  // The id is taken under the lock on every call, even when a handler answers, so ids stay unique
  // across threads. If a handler answers the first call, a default answer to the second still
  // carries 2.
  std::uint64_t tx_id = 0;
  {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("CreateTransaction");
    envelopes_.push_back(envelope);
    tx_id = next_tx_id_++;
  }
  Result<sdk::transaction::TransactionResponse> answer;
  // The handler runs outside the lock, so it may call calls() or envelopes() without deadlocking
  // on the non-recursive mutex.
  if (on_create_transaction) {
    answer = on_create_transaction(envelope);
  } else {
    answer->set_tx_id(tx_id);
  }
  // A handler's error is returned as it is, without passing through tx_error.
  if (!answer) return answer;
  auto accepted = protos::tx_error(std::move(*answer));
  if (!accepted) return fail(std::move(accepted.error()));
  return std::move(*accepted);
}

Result<sdk::BulkTransactionsResponse> FakeLedgerClient::bulk_create_transactions(
    std::vector<sdk::RequestEnvelope> envelopes) const {
  sdk::BulkTransactions request;
  // The envelopes are moved into one BulkTransactions record. Unlike create_transaction, they are
  // not added to envelopes() and no tx id is taken.
  for (auto& envelope : envelopes) *request.add_transactions() = std::move(envelope);
  record("BulkCreateTransactions");
  if (!on_bulk_create_transactions) return fail(unscripted("BulkCreateTransactions"));
  return on_bulk_create_transactions(request);
}

Result<std::uint64_t> FakeLedgerClient::get_block_height() const {
  record("GetChainInfo");
  if (!on_get_chain_info) return fail(unscripted("GetChainInfo"));
  auto info = on_get_chain_info();
  if (!info) return fail(std::move(info.error()));
  // Only the block height of the scripted ChainInfo is returned.
  return info->block_height();
}

Result<std::string> FakeLedgerClient::get_offline_key() const {
  record("GetOfflineKey");
  if (!on_get_offline_key) return fail(unscripted("GetOfflineKey"));
  auto key = on_get_offline_key();
  if (!key) return fail(std::move(key.error()));
  // The offline_pk field is moved out of the scripted answer.
  return std::move(*key->mutable_offline_pk());
}

Result<sdk::transaction::IndexedAccount> FakeLedgerClient::get_indexed_account(
    const AccountId& id) const {
  // A fallback that reads indexed_accounts by the request's id bytes from AccountId::to_bytes; a
  // set handler takes its place. Either way the call is signed first, so without a signer even a
  // stored record is not reached.
  Handler<sdk::transaction::GetAccountRequest, sdk::transaction::IndexedAccount> fallback =
      [this](const sdk::transaction::GetAccountRequest& request)
      -> Result<sdk::transaction::IndexedAccount> {
    auto found = indexed_accounts.find(request.id());
    if (found == indexed_accounts.end()) return fail(not_found("account"));
    return found->second;
  };
  return query("GetIndexedAccount", on_get_indexed_account ? on_get_indexed_account : fallback,
               request_with_id<sdk::transaction::GetAccountRequest>(id.to_bytes()));
}

Result<sdk::model::AccountInfo> FakeLedgerClient::get_raw_account_info(std::string id) const {
  Handler<sdk::transaction::GetAccountRequest, sdk::model::AccountInfo> fallback =
      [this](const sdk::transaction::GetAccountRequest& request)
      -> Result<sdk::model::AccountInfo> {
    // Keyed by the id string exactly as passed, with no conversion.
    auto found = account_infos.find(request.id());
    if (found == account_infos.end()) return fail(not_found("account info"));
    return found->second;
  };
  return query("GetAccountInfo", on_get_account_info ? on_get_account_info : fallback,
               request_with_id<sdk::transaction::GetAccountRequest>(std::move(id)));
}

Result<sdk::transaction::FinalizedTransfer> FakeLedgerClient::get_raw_transfer(
    std::uint64_t tx_id) const {
  return query("GetTransfer", on_get_transfer,
               by_tx_id<sdk::transaction::GetTransferRequest>(tx_id));
}

Result<sdk::transaction::FinalizedTransfers> FakeLedgerClient::list_raw_transfers(
    TxnFilter<TransferFilter> filter) const {
  // The filter goes through the same request builder a transport uses, so the handler sees the
  // wire ListTransferRequest.
  return query("ListTransfers", on_list_transfers, to_list_transfer_request(std::move(filter)));
}

Result<Action> FakeLedgerClient::get_action(std::uint64_t tx_id) const {
  auto wire =
      query("GetAction", on_get_action, by_tx_id<sdk::transaction::GetActionRequest>(tx_id));
  if (!wire) return fail(std::move(wire.error()));
  // A wire answer that Action::try_from rejects comes back as that conversion's error.
  return Action::try_from(std::move(*wire));
}

Result<std::vector<Action>> FakeLedgerClient::list_actions(TxnFilter<ActionsFilter> filter) const {
  auto wire = query("ListActions", on_list_actions, to_list_actions_request(std::move(filter)));
  if (!wire) return fail(std::move(wire.error()));
  return try_from_list<Action>(std::move(*wire->mutable_actions()));
}

Result<std::vector<Transaction>> FakeLedgerClient::list_transactions(
    TxnFilter<TransactionsFilter> filter) const {
  auto wire = query("ListTransactions", on_list_transactions,
                    to_list_transactions_request(std::move(filter)));
  if (!wire) return fail(std::move(wire.error()));
  return try_from_list<Transaction>(std::move(*wire->mutable_transactions()));
}

Result<std::vector<std::vector<Transaction>>> FakeLedgerClient::group_transactions(
    TxnFilter<GroupingFilter> filter) const {
  auto wire = query("GroupTransactions", on_group_transactions,
                    to_group_transactions_request(std::move(filter)));
  if (!wire) return fail(std::move(wire.error()));
  return Transaction::try_from_groups(std::move(*wire));
}

Result<sdk::model::Bank> FakeLedgerClient::get_raw_bank(std::string id) const {
  return query("GetBank", on_get_bank, request_with_id<sdk::GetBankRequest>(std::move(id)));
}

Result<sdk::ListBanksResponse> FakeLedgerClient::list_raw_banks(
    sdk::ListBanksRequest request) const {
  // List requests arrive already built and reach the handler as given.
  return query("ListBanks", on_list_banks, request);
}

Result<sdk::Role> FakeLedgerClient::get_raw_role(std::string id) const {
  return query("GetRole", on_get_role, request_with_id<sdk::GetRoleRequest>(std::move(id)));
}

Result<sdk::ListRolesResponse> FakeLedgerClient::list_raw_roles(
    sdk::ListRolesRequest request) const {
  return query("ListRoles", on_list_roles, request);
}

Result<sdk::RoleBinding> FakeLedgerClient::get_raw_role_binding(std::string id) const {
  return query("GetRoleBinding", on_get_role_binding,
               request_with_id<sdk::GetRoleBindingRequest>(std::move(id)));
}

Result<sdk::ListRoleBindingsResponse> FakeLedgerClient::list_raw_role_bindings(
    sdk::ListRoleBindingsRequest request) const {
  return query("ListRoleBindings", on_list_role_bindings, request);
}

Result<sdk::model::AccountSet> FakeLedgerClient::get_raw_account_set(std::string id) const {
  return query("GetAccountSet", on_get_account_set,
               request_with_id<sdk::GetAccountSetRequest>(std::move(id)));
}

Result<sdk::ListAccountSetsResponse> FakeLedgerClient::list_raw_account_sets(
    sdk::ListAccountSetsRequest request) const {
  return query("ListAccountSets", on_list_account_sets, request);
}

Result<sdk::model::AccountMetadata> FakeLedgerClient::get_raw_account_metadata(
    std::string id) const {
  // Uses the account request type like the account lookups but has no fallback to the stored
  // records, so without a handler it fails Unimplemented.
  return query("GetAccountMetadata", on_get_account_metadata,
               request_with_id<sdk::transaction::GetAccountRequest>(std::move(id)));
}

Result<sdk::ListAccountMetadataResponse> FakeLedgerClient::list_raw_account_metadata(
    sdk::ListAccountMetadataRequest request) const {
  return query("ListAccountMetadata", on_list_account_metadata, request);
}

template <class Item, class Request>
Result<Stream<Item>> FakeLedgerClient::observe(const char* rpc,
                                               const StreamHandler<Request, Item>& handler,
                                               const Request& request) const {
  // A handler error fails the whole call before any stream exists. Errors inside the item list
  // instead come out as stream items in their place.
  auto items = query(rpc, handler, request);
  if (!items) return fail(std::move(items.error()));
  return stream_of(std::move(*items));
}

Result<Stream<sdk::FinalizedTransactions>> FakeLedgerClient::observe_raw_accounts(
    AccountFilter<NoAction> filter) const {
  return observe("ObserveAccounts", on_observe_accounts,
                 to_observe_accounts_request(std::move(filter)));
}

Result<Stream<sdk::FinalizedTransactions>> FakeLedgerClient::observe_transactions(
    AccountFilter<NoAction> filter) const {
  // Shares its request builder with observe_raw_accounts; only the recorded rpc name and the
  // handler tell the two apart.
  return observe("ObserveTransfers", on_observe_transfers,
                 to_observe_accounts_request(std::move(filter)));
}

Result<Stream<sdk::FinalizedTransactions>> FakeLedgerClient::observe_raw_actions(
    AccountFilter<NamedAction> filter) const {
  return observe("ObserveActions", on_observe_actions,
                 to_observe_actions_request(std::move(filter)));
}

Result<Stream<sdk::FinalizedTransactions>> FakeLedgerClient::observe_resources(
    sdk::ObserveResourcesRequest request) const {
  return observe("ObserveResources", on_observe_resources, request);
}

Result<Stream<sdk::TransactionMetrics>> FakeLedgerClient::observe_metrics(
    AccountFilter<NoAction> filter) const {
  // Uses the account observation request, with TransactionMetrics items rather than
  // FinalizedTransactions.
  return observe("ObserveMetrics", on_observe_metrics,
                 to_observe_accounts_request(std::move(filter)));
}

}  // namespace qel::test_support
