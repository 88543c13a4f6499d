#pragma once

// The ledger client over gRPC: the query and transaction services of the ledger on one lazily
// connected channel, every call through the bearer-token interceptor. Every read but the two
// unsigned lookups sends its request signed, in a RequestEnvelope; answers are decoded strictly
// (ComposedReadsClient converts the raw ones into the printable records). Each operation makes
// one attempt: no time-out, retry, paging or reconnection of its own. Any gRPC status reaches
// the caller unchanged as the Status variant of QelError.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protos/src/service_stubs.h"
#include "sdk/src/grpc/grpc_endpoint.h"
#include "sdk/src/grpc/oauth_interceptor.h"
#include "sdk/src/qel_core_client/composed_reads_client.h"

namespace qel {

class GrpcClient final : public ComposedReadsClient {
 public:
  // The client for `endpoint`: creates the interceptor (which starts its token task), stores
  // `access_token` in it trimmed of surrounding white space, makes the channel (no connection
  // yet) and the two service clients, and keeps `signer`. Performs no I/O and never fails.
  static Result<std::shared_ptr<GrpcClient>> new_with_access_token(
      GrpcEndpoint endpoint, std::optional<signing::DynSignerWrapper> signer,
      std::optional<std::string> access_token);
  // The same with an interceptor made by the caller (tests choose its token task).
  static std::shared_ptr<GrpcClient> new_with_interceptor(
      GrpcEndpoint endpoint, std::optional<signing::DynSignerWrapper> signer,
      std::optional<std::string> access_token, OauthInterceptor interceptor);

  Result<signing::DynSignerWrapper> signer() const override;
  void set_signer(signing::DynSignerWrapper signer) override;

  // Transaction submission.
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

  // Observation streams: one signed server-streaming call each, read only as the stream is
  // asked for items.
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
  GrpcClient(std::shared_ptr<grpc::ChannelInterface> channel, const OauthInterceptor& interceptor,
             std::optional<signing::DynSignerWrapper> signer);

  // A signed unary read: the envelope of `request`, sent with `method` on a fresh copy of the
  // query client; a status becomes the Status variant.
  template <class Answer, class Request>
  Result<Answer> signed_query(Request request,
                              protos::CallResult<Answer> (protos::QelQueryServiceClient::*method)(
                                  const sdk::RequestEnvelope&)) const;
  // A signed observation: the envelope of `request`, the server stream opened with `method` on
  // a fresh copy of the query client (a refusal in place of answer headers fails here), its
  // messages read as the stream is asked for items. Defined in grpc_observations.cc.
  template <class Message, class Request>
  Result<Stream<Message>> observe(
      Request request,
      protos::CallResult<protos::ServerStream<Message>> (protos::QelQueryServiceClient::*method)(
          const sdk::RequestEnvelope&)) const;

  protos::QelTxServiceClient tx_client_;
  protos::QelQueryServiceClient query_client_;
  std::optional<signing::DynSignerWrapper> signer_;
};

}  // namespace qel
