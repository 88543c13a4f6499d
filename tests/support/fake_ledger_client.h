#pragma once

// An in-memory QelCoreClient for tests, like a transport with the wire cut off: each operation
// builds the request record a transport would sign (from the same builders), signs it with the
// held signer and hands it to a handler the test scripts; the typed reads convert the wire
// answer exactly as for a transport (ComposedReadsClient). What reached the "ledger" is recorded in arrival order.
//
// Like a transport, a signed operation without a signer fails with NoSigner before anything is
// recorded, and `create_transaction` turns an answer carrying `error` into a Transaction error.
// Unscripted queries fail with an Unimplemented status naming the rpc. The fake may be called
// from several threads at once; set handlers and records before the calls start.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/src/qel_core_client/composed_reads_client.h"

namespace qel::test_support {

class FakeLedgerClient : public ComposedReadsClient {
 public:
  // A handler: the request record as it would be signed and sent, and the wire answer.
  template <class Request, class Answer>
  using Handler = std::function<Result<Answer>(const Request&)>;
  // A stream handler: every item of the stream, given at once.
  template <class Request, class Item>
  using StreamHandler = std::function<Result<std::vector<Result<Item>>>(const Request&)>;

  FakeLedgerClient() = default;
  explicit FakeLedgerClient(std::optional<signing::DynSignerWrapper> signer);

  // The rpc names of the requests that reached the fake, in arrival order ("GetAccountInfo").
  std::vector<std::string> calls() const;
  // The envelopes given to create_transaction, in arrival order.
  std::vector<sdk::RequestEnvelope> envelopes() const;
  // Forgets what was recorded.
  void clear_records();

  // Transactions: by default each answer carries the next tx id, 1, 2, 3 ...
  Handler<sdk::RequestEnvelope, sdk::transaction::TransactionResponse> on_create_transaction;
  Handler<sdk::BulkTransactions, sdk::BulkTransactionsResponse> on_bulk_create_transactions;
  // Queries; the two account lookups fall back on the records below (NotFound when missing).
  std::function<Result<sdk::ChainInfo>()> on_get_chain_info;
  std::function<Result<sdk::OfflineKey>()> on_get_offline_key;
  Handler<sdk::transaction::GetAccountRequest, sdk::transaction::IndexedAccount>
      on_get_indexed_account;
  Handler<sdk::transaction::GetAccountRequest, sdk::model::AccountInfo> on_get_account_info;
  Handler<sdk::transaction::GetTransferRequest, sdk::transaction::FinalizedTransfer>
      on_get_transfer;
  Handler<sdk::transaction::ListTransferRequest, sdk::transaction::FinalizedTransfers>
      on_list_transfers;
  Handler<sdk::transaction::GetActionRequest, sdk::transaction::Action> on_get_action;
  Handler<sdk::transaction::ListActionsRequest, sdk::transaction::Actions> on_list_actions;
  Handler<sdk::ListTransactionsRequest, sdk::FinalizedTransactions> on_list_transactions;
  Handler<sdk::GroupTransactionsRequest, sdk::GroupedFinalizedTransactions> on_group_transactions;
  Handler<sdk::GetBankRequest, sdk::model::Bank> on_get_bank;
  Handler<sdk::ListBanksRequest, sdk::ListBanksResponse> on_list_banks;
  Handler<sdk::GetRoleRequest, sdk::Role> on_get_role;
  Handler<sdk::ListRolesRequest, sdk::ListRolesResponse> on_list_roles;
  Handler<sdk::GetRoleBindingRequest, sdk::RoleBinding> on_get_role_binding;
  Handler<sdk::ListRoleBindingsRequest, sdk::ListRoleBindingsResponse> on_list_role_bindings;
  Handler<sdk::GetAccountSetRequest, sdk::model::AccountSet> on_get_account_set;
  Handler<sdk::ListAccountSetsRequest, sdk::ListAccountSetsResponse> on_list_account_sets;
  Handler<sdk::transaction::GetAccountRequest, sdk::model::AccountMetadata>
      on_get_account_metadata;
  Handler<sdk::ListAccountMetadataRequest, sdk::ListAccountMetadataResponse>
      on_list_account_metadata;
  StreamHandler<sdk::ObserveAccountsRequest, sdk::FinalizedTransactions> on_observe_accounts;
  StreamHandler<sdk::ObserveAccountsRequest, sdk::FinalizedTransactions> on_observe_transfers;
  StreamHandler<sdk::ObserveActionsRequest, sdk::FinalizedTransactions> on_observe_actions;
  StreamHandler<sdk::ObserveResourcesRequest, sdk::FinalizedTransactions> on_observe_resources;
  StreamHandler<sdk::ObserveAccountsRequest, sdk::TransactionMetrics> on_observe_metrics;

  // Records read by the default account lookups, by id bytes.
  std::map<std::string, sdk::transaction::IndexedAccount> indexed_accounts;
  std::map<std::string, sdk::model::AccountInfo> account_infos;

  Result<signing::DynSignerWrapper> signer() const override;
  void set_signer(signing::DynSignerWrapper signer) override;
  Result<sdk::transaction::TransactionResponse> create_transaction(
      sdk::RequestEnvelope envelope) const override;
  Result<sdk::BulkTransactionsResponse> bulk_create_transactions(
      std::vector<sdk::RequestEnvelope> envelopes) const override;
  Result<std::uint64_t> get_block_height() const override;
  Result<std::string> get_offline_key() const override;
  Result<sdk::transaction::IndexedAccount> get_indexed_account(const AccountId& id) const override;
  Result<sdk::model::AccountInfo> get_raw_account_info(std::string id) const override;
  Result<sdk::transaction::FinalizedTransfer> get_raw_transfer(std::uint64_t tx_id) const override;
  Result<sdk::transaction::FinalizedTransfers> list_raw_transfers(
      TxnFilter<TransferFilter> filter) const override;
  Result<Action> get_action(std::uint64_t tx_id) const override;
  Result<std::vector<Action>> list_actions(TxnFilter<ActionsFilter> filter) const override;
  Result<std::vector<Transaction>> list_transactions(
      TxnFilter<TransactionsFilter> filter) const override;
  Result<std::vector<std::vector<Transaction>>> group_transactions(
      TxnFilter<GroupingFilter> filter) const override;
  Result<sdk::model::Bank> get_raw_bank(std::string id) const override;
  Result<sdk::ListBanksResponse> list_raw_banks(sdk::ListBanksRequest request) const override;
  Result<sdk::Role> get_raw_role(std::string id) const override;
  Result<sdk::ListRolesResponse> list_raw_roles(sdk::ListRolesRequest request) const override;
  Result<sdk::RoleBinding> get_raw_role_binding(std::string id) const override;
  Result<sdk::ListRoleBindingsResponse> list_raw_role_bindings(
      sdk::ListRoleBindingsRequest request) const override;
  Result<sdk::model::AccountSet> get_raw_account_set(std::string id) const override;
  Result<sdk::ListAccountSetsResponse> list_raw_account_sets(
      sdk::ListAccountSetsRequest request) const override;
  Result<sdk::model::AccountMetadata> get_raw_account_metadata(std::string id) const override;
  Result<sdk::ListAccountMetadataResponse> list_raw_account_metadata(
      sdk::ListAccountMetadataRequest request) const override;
  Result<Stream<sdk::FinalizedTransactions>> observe_raw_accounts(
      AccountFilter<NoAction> filter) const override;
  Result<Stream<sdk::FinalizedTransactions>> observe_transactions(
      AccountFilter<NoAction> filter) const override;
  Result<Stream<sdk::FinalizedTransactions>> observe_raw_actions(
      AccountFilter<NamedAction> filter) const override;
  Result<Stream<sdk::FinalizedTransactions>> observe_resources(
      sdk::ObserveResourcesRequest request) const override;
  Result<Stream<sdk::TransactionMetrics>> observe_metrics(
      AccountFilter<NoAction> filter) const override;

 private:
  // Signs `request` with the held signer and records `rpc` as sent; NoSigner or Signing
  // otherwise, with nothing recorded.
  template <class Request>
  Result<void> sign_and_record(const Request& request, const char* rpc) const;
  // Records an unsigned request.
  void record(const char* rpc) const;
  // A signed query or observation: sign, record, then the handler (Unimplemented when unset).
  template <class Request, class Answer>
  Result<Answer> query(const char* rpc, const Handler<Request, Answer>& handler,
                       const Request& request) const;
  // A signed observation: `query`, then a stream over the scripted items.
  template <class Item, class Request>
  Result<Stream<Item>> observe(const char* rpc, const StreamHandler<Request, Item>& handler,
                               const Request& request) const;

  std::optional<signing::DynSignerWrapper> signer_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
  mutable std::vector<sdk::RequestEnvelope> envelopes_;
  mutable std::uint64_t next_tx_id_ = 1;
};

}  // namespace qel::test_support
