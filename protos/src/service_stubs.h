/*
 * Declares three client classes, one per service, each owning a single GrpcStub member through
 * which all of its operations go. Unary operations return a CallResult of the decoded response
 * type, and the streaming ones return a CallResult wrapping a ServerStream of items. A client is
 * built from a shared channel, so several clients can hold the same channel, plus an interceptor
 * that may be left out.
 */
#pragma once

// The client stubs of the three services: one blocking operation per rpc, named after it.
// Each sends the request record as it is (signing belongs to the callers) and decodes the answer.

#include <memory>

#include <google/protobuf/empty.pb.h>

#include "directory/api.pb.h"
#include "protos/src/grpc_stub.h"
#include "protos/src/service_methods.h"
#include "sdk/api.pb.h"

namespace qel::protos {

// Stub of qel.sdk.QelTxService.
class QelTxServiceClient {
 public:
  // explicit keeps a bare channel pointer from converting into a client; an omitted interceptor is
  // a value-initialised Interceptor, handed to the stub like any other.
  explicit QelTxServiceClient(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor = {});

  CallResult<sdk::transaction::TransactionResponse> create_transaction(const sdk::RequestEnvelope& request);
  // Takes a BulkTransactions record directly; every other transaction or query rpc takes a
  // RequestEnvelope or Empty.
  CallResult<sdk::BulkTransactionsResponse> bulk_create_transactions(const sdk::BulkTransactions& request);

 private:
  // Every call of this client goes through this one member.
  GrpcStub stub_;
};

// Stub of qel.sdk.QelQueryService.
class QelQueryServiceClient {
 public:
  // Same construction as QelTxServiceClient: the channel pointer is taken by value, so passing a
  // copy leaves the caller's pointer usable.
  explicit QelQueryServiceClient(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor = {});

  CallResult<sdk::transaction::FinalizedTransfer> get_transfer(const sdk::RequestEnvelope& request);
  CallResult<sdk::transaction::FinalizedTransfers> list_transfers(const sdk::RequestEnvelope& request);
  // The five observe_ methods are the streaming rpcs; four stream FinalizedTransactions and
  // observe_metrics streams TransactionMetrics.
  CallResult<ServerStream<sdk::FinalizedTransactions>> observe_transfers(const sdk::RequestEnvelope& request);
  CallResult<sdk::transaction::IndexedAccount> get_indexed_account(const sdk::RequestEnvelope& request);
  CallResult<sdk::model::AccountMetadata> get_account_metadata(const sdk::RequestEnvelope& request);
  CallResult<sdk::model::AccountInfo> get_account_info(const sdk::RequestEnvelope& request);
  CallResult<sdk::ListAccountMetadataResponse> list_account_metadata(const sdk::RequestEnvelope& request);
  CallResult<ServerStream<sdk::FinalizedTransactions>> observe_accounts(const sdk::RequestEnvelope& request);
  CallResult<sdk::transaction::Action> get_action(const sdk::RequestEnvelope& request);
  CallResult<sdk::transaction::Actions> list_actions(const sdk::RequestEnvelope& request);
  CallResult<ServerStream<sdk::FinalizedTransactions>> observe_actions(const sdk::RequestEnvelope& request);
  // Takes an Empty record, which has no fields to fill in; get_offline_key does the same.
  CallResult<sdk::ChainInfo> get_chain_info(const google::protobuf::Empty& request);
  CallResult<sdk::FinalizedTransaction> get_transaction(const sdk::RequestEnvelope& request);
  CallResult<sdk::FinalizedTransactions> list_transactions(const sdk::RequestEnvelope& request);
  CallResult<sdk::GroupedFinalizedTransactions> group_transactions(const sdk::RequestEnvelope& request);
  CallResult<sdk::model::AccountSet> get_account_set(const sdk::RequestEnvelope& request);
  CallResult<sdk::ListAccountSetsResponse> list_account_sets(const sdk::RequestEnvelope& request);
  CallResult<sdk::RoleBinding> get_role_binding(const sdk::RequestEnvelope& request);
  CallResult<sdk::ListRoleBindingsResponse> list_role_bindings(const sdk::RequestEnvelope& request);
  CallResult<sdk::Role> get_role(const sdk::RequestEnvelope& request);
  CallResult<sdk::ListRolesResponse> list_roles(const sdk::RequestEnvelope& request);
  CallResult<ServerStream<sdk::FinalizedTransactions>> observe_resources(const sdk::RequestEnvelope& request);
  CallResult<ServerStream<sdk::TransactionMetrics>> observe_metrics(const sdk::RequestEnvelope& request);
  CallResult<sdk::ListBanksResponse> list_banks(const sdk::RequestEnvelope& request);
  CallResult<sdk::model::Bank> get_bank(const sdk::RequestEnvelope& request);
  CallResult<sdk::OfflineKey> get_offline_key(const google::protobuf::Empty& request);

 private:
  GrpcStub stub_;
};

// Stub of qel.directory.DirectoryService.
class DirectoryServiceClient {
 public:
  explicit DirectoryServiceClient(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor = {});

  // The directory rpcs take the directory package's own records instead of an envelope;
  // create_ledger, check_alias and create_alias answer with Empty.
  CallResult<google::protobuf::Empty> create_ledger(const directory::Ledger& request);
  CallResult<directory::ListLedgersResponse> list_ledgers(const google::protobuf::Empty& request);
  CallResult<google::protobuf::Empty> check_alias(const directory::CheckAliasRequest& request);
  CallResult<google::protobuf::Empty> create_alias(const directory::Alias& request);
  CallResult<directory::SearchAliasesResponse> search_aliases(const directory::SearchAliasesRequest& request);
  // The three URL rpcs share ObjectUrlResponse as their answer; only create_object_url needs no
  // request fields.
  CallResult<directory::ObjectUrlResponse> create_object_url(const google::protobuf::Empty& request);
  CallResult<directory::ObjectUrlResponse> get_object_url(const directory::GetObjectUrlRequest& request);
  CallResult<directory::ObjectUrlResponse> create_image_url(const directory::CreateImageUrlRequest& request);

 private:
  GrpcStub stub_;
};

}  // namespace qel::protos
