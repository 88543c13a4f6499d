/*
 * Forwards each rpc of the transaction, query and directory services to the GrpcStub owned by its
 * client, and chooses the call shape per rpc. A single answer goes through stub_.unary, with the
 * response type as template argument. A stream goes through stub_.server_stream, with the type of
 * each streamed item as template argument. Every method is one forwarding line that pairs a method
 * constant from service_methods.h with the caller's request, so the constant, the declared request
 * type and the template argument must all describe the same rpc. The stub built in each
 * constructor is the only state.
 */
#include "protos/src/service_stubs.h"

namespace qel::protos {

// Channel and interceptor arrive by value and are moved into the stub, so the client holds its
// share of the channel for its whole lifetime without another copy of the pointer.
QelTxServiceClient::QelTxServiceClient(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor)
    : stub_(std::move(channel), std::move(interceptor)) {}

// The envelope goes out unchanged; a refusal by the ledger comes back inside the
// TransactionResponse itself, which tx_error splits into success or the TransactionError.
CallResult<sdk::transaction::TransactionResponse> QelTxServiceClient::create_transaction(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::transaction::TransactionResponse>(k_tx_create_transaction, request);
}

// Unlike create_transaction, bulk submission sends a BulkTransactions record rather than a
// RequestEnvelope and gets one BulkTransactionsResponse for the whole batch.
CallResult<sdk::BulkTransactionsResponse> QelTxServiceClient::bulk_create_transactions(const sdk::BulkTransactions& request) {
  return stub_.unary<sdk::BulkTransactionsResponse>(k_tx_bulk_create_transactions, request);
}

// Each client builds its own stub, so the query and transaction clients can be handed the same
// shared channel without sharing a stub.
QelQueryServiceClient::QelQueryServiceClient(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor)
    : stub_(std::move(channel), std::move(interceptor)) {}

// Every get_ and list_ method of this client is unary: a listing arrives whole in one collection
// record such as FinalizedTransfers, not piece by piece.
CallResult<sdk::transaction::FinalizedTransfer> QelQueryServiceClient::get_transfer(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::transaction::FinalizedTransfer>(k_query_get_transfer, request);
}

CallResult<sdk::transaction::FinalizedTransfers> QelQueryServiceClient::list_transfers(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::transaction::FinalizedTransfers>(k_query_list_transfers, request);
}

// Streams go through server_stream rather than unary; this one yields FinalizedTransactions items,
// the same item type as observe_accounts, observe_actions and observe_resources.
CallResult<ServerStream<sdk::FinalizedTransactions>> QelQueryServiceClient::observe_transfers(const sdk::RequestEnvelope& request) {
  return stub_.server_stream<sdk::FinalizedTransactions>(k_query_observe_transfers, request);
}

CallResult<sdk::transaction::IndexedAccount> QelQueryServiceClient::get_indexed_account(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::transaction::IndexedAccount>(k_query_get_indexed_account, request);
}

CallResult<sdk::model::AccountMetadata> QelQueryServiceClient::get_account_metadata(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::model::AccountMetadata>(k_query_get_account_metadata, request);
}

CallResult<sdk::model::AccountInfo> QelQueryServiceClient::get_account_info(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::model::AccountInfo>(k_query_get_account_info, request);
}

CallResult<sdk::ListAccountMetadataResponse> QelQueryServiceClient::list_account_metadata(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::ListAccountMetadataResponse>(k_query_list_account_metadata, request);
}

CallResult<ServerStream<sdk::FinalizedTransactions>> QelQueryServiceClient::observe_accounts(const sdk::RequestEnvelope& request) {
  return stub_.server_stream<sdk::FinalizedTransactions>(k_query_observe_accounts, request);
}

CallResult<sdk::transaction::Action> QelQueryServiceClient::get_action(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::transaction::Action>(k_query_get_action, request);
}

CallResult<sdk::transaction::Actions> QelQueryServiceClient::list_actions(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::transaction::Actions>(k_query_list_actions, request);
}

CallResult<ServerStream<sdk::FinalizedTransactions>> QelQueryServiceClient::observe_actions(const sdk::RequestEnvelope& request) {
  return stub_.server_stream<sdk::FinalizedTransactions>(k_query_observe_actions, request);
}

// The chain info rpc has no parameters, so the caller passes an Empty record instead of a
// RequestEnvelope; get_offline_key is the only other query rpc built this way.
CallResult<sdk::ChainInfo> QelQueryServiceClient::get_chain_info(const google::protobuf::Empty& request) {
  return stub_.unary<sdk::ChainInfo>(k_query_get_chain_info, request);
}

CallResult<sdk::FinalizedTransaction> QelQueryServiceClient::get_transaction(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::FinalizedTransaction>(k_query_get_transaction, request);
}

CallResult<sdk::FinalizedTransactions> QelQueryServiceClient::list_transactions(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::FinalizedTransactions>(k_query_list_transactions, request);
}

// group_transactions answers with GroupedFinalizedTransactions, a different record from the one
// list_transactions returns, although both send the same envelope type.
CallResult<sdk::GroupedFinalizedTransactions> QelQueryServiceClient::group_transactions(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::GroupedFinalizedTransactions>(k_query_group_transactions, request);
}

CallResult<sdk::model::AccountSet> QelQueryServiceClient::get_account_set(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::model::AccountSet>(k_query_get_account_set, request);
}

CallResult<sdk::ListAccountSetsResponse> QelQueryServiceClient::list_account_sets(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::ListAccountSetsResponse>(k_query_list_account_sets, request);
}

CallResult<sdk::RoleBinding> QelQueryServiceClient::get_role_binding(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::RoleBinding>(k_query_get_role_binding, request);
}

CallResult<sdk::ListRoleBindingsResponse> QelQueryServiceClient::list_role_bindings(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::ListRoleBindingsResponse>(k_query_list_role_bindings, request);
}

CallResult<sdk::Role> QelQueryServiceClient::get_role(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::Role>(k_query_get_role, request);
}

CallResult<sdk::ListRolesResponse> QelQueryServiceClient::list_roles(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::ListRolesResponse>(k_query_list_roles, request);
}

CallResult<ServerStream<sdk::FinalizedTransactions>> QelQueryServiceClient::observe_resources(const sdk::RequestEnvelope& request) {
  return stub_.server_stream<sdk::FinalizedTransactions>(k_query_observe_resources, request);
}

// The only stream of this client whose items are TransactionMetrics rather than
// FinalizedTransactions.
CallResult<ServerStream<sdk::TransactionMetrics>> QelQueryServiceClient::observe_metrics(const sdk::RequestEnvelope& request) {
  return stub_.server_stream<sdk::TransactionMetrics>(k_query_observe_metrics, request);
}

// list_banks answers with a ListBanksResponse wrapper, while get_bank answers with the bare
// model::Bank record.
CallResult<sdk::ListBanksResponse> QelQueryServiceClient::list_banks(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::ListBanksResponse>(k_query_list_banks, request);
}

CallResult<sdk::model::Bank> QelQueryServiceClient::get_bank(const sdk::RequestEnvelope& request) {
  return stub_.unary<sdk::model::Bank>(k_query_get_bank, request);
}

CallResult<sdk::OfflineKey> QelQueryServiceClient::get_offline_key(const google::protobuf::Empty& request) {
  return stub_.unary<sdk::OfflineKey>(k_query_get_offline_key, request);
}

// Each constructor takes its own channel, so the directory client may be given a different channel
// from the two ledger clients.
DirectoryServiceClient::DirectoryServiceClient(std::shared_ptr<grpc::ChannelInterface> channel, Interceptor interceptor)
    : stub_(std::move(channel), std::move(interceptor)) {}

// Empty answers carry no fields, so for create_ledger, check_alias and create_alias the caller has
// only the outcome of the call itself to go on.
CallResult<google::protobuf::Empty> DirectoryServiceClient::create_ledger(const directory::Ledger& request) {
  return stub_.unary<google::protobuf::Empty>(k_directory_create_ledger, request);
}

CallResult<directory::ListLedgersResponse> DirectoryServiceClient::list_ledgers(const google::protobuf::Empty& request) {
  return stub_.unary<directory::ListLedgersResponse>(k_directory_list_ledgers, request);
}

CallResult<google::protobuf::Empty> DirectoryServiceClient::check_alias(const directory::CheckAliasRequest& request) {
  return stub_.unary<google::protobuf::Empty>(k_directory_check_alias, request);
}

CallResult<google::protobuf::Empty> DirectoryServiceClient::create_alias(const directory::Alias& request) {
  return stub_.unary<google::protobuf::Empty>(k_directory_create_alias, request);
}

CallResult<directory::SearchAliasesResponse> DirectoryServiceClient::search_aliases(const directory::SearchAliasesRequest& request) {
  return stub_.unary<directory::SearchAliasesResponse>(k_directory_search_aliases, request);
}

// create_object_url sends Empty, while get_object_url and create_image_url send their own request
// records; all three decode into ObjectUrlResponse.
CallResult<directory::ObjectUrlResponse> DirectoryServiceClient::create_object_url(const google::protobuf::Empty& request) {
  return stub_.unary<directory::ObjectUrlResponse>(k_directory_create_object_url, request);
}

CallResult<directory::ObjectUrlResponse> DirectoryServiceClient::get_object_url(const directory::GetObjectUrlRequest& request) {
  return stub_.unary<directory::ObjectUrlResponse>(k_directory_get_object_url, request);
}

CallResult<directory::ObjectUrlResponse> DirectoryServiceClient::create_image_url(const directory::CreateImageUrlRequest& request) {
  return stub_.unary<directory::ObjectUrlResponse>(k_directory_create_image_url, request);
}

}  // namespace qel::protos
