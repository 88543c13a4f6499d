// Reads of the ledger's own state: the chain height and offline key (unsigned), accounts,
// transfers, actions and transactions (signed, one call each, one page each).

#include <google/protobuf/empty.pb.h>

#include "sdk/src/grpc/signed_query.h"
#include "sdk/src/types/convert_list.h"

namespace qel {

using Query = protos::QelQueryServiceClient;

// Takes no request and sends no envelope; a failed call becomes a QelError through
// to_status_error, and only the block height is kept of the answer.
Result<std::uint64_t> GrpcClient::get_block_height() const {
  Query client = query_client_;
  auto answer = client.get_chain_info(google::protobuf::Empty());
  if (!answer) return fail(to_status_error(answer.error()));
  return answer->block_height();
}

Result<std::string> GrpcClient::get_offline_key() const {
  Query client = query_client_;
  auto answer = client.get_offline_key(google::protobuf::Empty());
  if (!answer) return fail(to_status_error(answer.error()));
  // Moves the key out of the answer instead of copying it.
  return std::move(*answer->mutable_offline_pk());
}

Result<sdk::transaction::IndexedAccount> GrpcClient::get_indexed_account(const AccountId& id) const {
  sdk::transaction::GetAccountRequest request;
  request.set_id(id.to_bytes());
  // Signing, the call and the mapping of a failed status are signed_query's; a request that cannot
  // be signed fails before any call is made.
  return signed_query(std::move(request), &Query::get_indexed_account);
}

Result<sdk::model::AccountInfo> GrpcClient::get_raw_account_info(std::string id) const {
  // The bytes go as they are, whatever their length: callers pass a transfer step's ids.
  sdk::transaction::GetAccountRequest request;
  request.set_id(std::move(id));
  return signed_query(std::move(request), &Query::get_account_info);
}

Result<sdk::transaction::FinalizedTransfer> GrpcClient::get_raw_transfer(std::uint64_t tx_id) const {
  sdk::transaction::GetTransferRequest request;
  // The id is the ledger's transaction number; the answer comes back as the raw FinalizedTransfer.
  request.set_tx_id(tx_id);
  return signed_query(std::move(request), &Query::get_transfer);
}

Result<sdk::transaction::FinalizedTransfers> GrpcClient::list_raw_transfers(
    TxnFilter<TransferFilter> filter) const {
  // One page only: the converted filter decides what the server returns, and the answer comes back
  // undecoded.
  return signed_query(to_list_transfer_request(std::move(filter)), &Query::list_transfers);
}

Result<Action> GrpcClient::get_action(std::uint64_t tx_id) const {
  sdk::transaction::GetActionRequest request;
  request.set_tx_id(tx_id);
  auto answer = signed_query(std::move(request), &Query::get_action);
  // The query's error passes on as it is; a good answer can still fail in Action::try_from.
  if (!answer) return fail(std::move(answer.error()));
  return Action::try_from(std::move(*answer));
}

Result<std::vector<Action>> GrpcClient::list_actions(TxnFilter<ActionsFilter> filter) const {
  auto answer = signed_query(to_list_actions_request(std::move(filter)), &Query::list_actions);
  if (!answer) return fail(std::move(answer.error()));
  // The page's actions are converted by try_from_list; a conversion failure becomes the result's
  // error.
  return try_from_list<Action>(std::move(*answer->mutable_actions()));
}

Result<std::vector<Transaction>> GrpcClient::list_transactions(
    TxnFilter<TransactionsFilter> filter) const {
  auto answer =
      signed_query(to_list_transactions_request(std::move(filter)), &Query::list_transactions);
  if (!answer) return fail(std::move(answer.error()));
  return try_from_list<Transaction>(std::move(*answer->mutable_transactions()));
}

Result<std::vector<std::vector<Transaction>>> GrpcClient::group_transactions(
    TxnFilter<GroupingFilter> filter) const {
  auto answer =
      signed_query(to_group_transactions_request(std::move(filter)), &Query::group_transactions);
  if (!answer) return fail(std::move(answer.error()));
  // The whole answer goes to Transaction::try_from_groups, which gives one vector of transactions
  // per group.
  return Transaction::try_from_groups(std::move(*answer));
}

}  // namespace qel
