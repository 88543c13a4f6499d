#pragma once

// The ledger client over HTTP: every signed read is one GET to "<endpoint>ledger/api/v1/<resource>"
// whose body is the encoded, signed RequestEnvelope (with only a "content-length" header of its
// own); transactions are POSTs of caller-signed envelopes; the chain-info and offline-key lookups
// are bare GETs. Each reply body (2xx only, at most 4 MiB) is one protocol-buffer record, decoded
// strictly; the raw reads leave its conversion into printable records to ComposedReadsClient.
// Observations go over WebSocket (WSClient). One attempt per request: no time-out, retry or
// reconnection of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/src/http/http_transport.h"
#include "sdk/src/http/ws_client.h"
#include "sdk/src/qel_core_client/composed_reads_client.h"

namespace qel {

class HttpClient final : public ComposedReadsClient {
 public:
  // The client of the ledger at `endpoint` ("http://host:port/", "https://host/base/"; an
  // address without path gets its "/"), observing through `ws` and sending through `http`.
  // Performs no I/O.
  static std::shared_ptr<HttpClient> new_(std::string endpoint, WSClient ws,
                                          std::shared_ptr<HttpTransport> http,
                                          std::optional<signing::DynSignerWrapper> signer);

  Result<signing::DynSignerWrapper> signer() const override;
  void set_signer(signing::DynSignerWrapper signer) override;

  // Transaction submission: POSTs of envelopes signed by the caller.
  Result<sdk::transaction::TransactionResponse> create_transaction(
      sdk::RequestEnvelope envelope) const override;
  Result<sdk::BulkTransactionsResponse> bulk_create_transactions(
      std::vector<sdk::RequestEnvelope> envelopes) const override;

  // Ledger queries.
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

  // Document queries.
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

  // Observation streams: a signed request per observation, then one WebSocket connection.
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
  HttpClient(std::string endpoint, WSClient ws, std::shared_ptr<HttpTransport> http,
             std::optional<signing::DynSignerWrapper> signer);

  // "<endpoint>ledger/api/v1/<resource>".
  std::string url_of(std::string_view resource) const;
  // The one transport step of the signed reads: the encoded envelope as the body of a GET.
  Result<std::string> get_with_request(const sdk::RequestEnvelope& envelope,
                                       std::string_view resource) const;
  // A POST of `body`, or a GET without body; the reply body.
  Result<std::string> post(std::string_view resource, std::string_view body) const;
  Result<std::string> get_unsigned(std::string_view resource) const;
  // A signed read: `request` signed into its envelope, sent to `resource`, the reply decoded as
  // Answer. Defined in http_signed_query.h.
  template <class Answer, class Request>
  Result<Answer> signed_query(Request request, std::string_view resource) const;
  // A signed observation of `topic`, each payload decoded as an Item when it is taken.
  // Defined in http_observations.cc.
  template <class Item, class Request>
  Result<Stream<Item>> observe(Request request, std::string_view topic) const;

  const std::string endpoint_;
  const WSClient ws_;
  const std::shared_ptr<HttpTransport> http_;
  std::optional<signing::DynSignerWrapper> signer_;
};

}  // namespace qel
