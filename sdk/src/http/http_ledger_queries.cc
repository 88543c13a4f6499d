// Reads of the ledger's own state: the chain height and offline key (unsigned GETs), accounts,
// transfers, actions and transactions (signed, one request each, one page each).

#include "sdk/src/http/http_signed_query.h"
#include "sdk/src/qel_core_client/convert_answer.h"
#include "sdk/src/types/transaction.h"

namespace qel {

namespace tx = sdk::transaction;

// This is an unsigned GET of "chain-info". It is decoded as ChainInfo and only block_height is
// returned, so every other field of the reply is dropped.
Result<std::uint64_t> HttpClient::get_block_height() const {
  auto body = get_unsigned("chain-info");
  if (!body) return fail(std::move(body.error()));
  auto info = protos::decode<sdk::ChainInfo>(*body);
  if (!info) return fail(std::move(info.error()));
  return info->block_height();
}

// The key string is moved out of the decoded message, which is discarded after this return.
Result<std::string> HttpClient::get_offline_key() const {
  auto body = get_unsigned("offline-key");
  if (!body) return fail(std::move(body.error()));
  auto key = protos::decode<sdk::OfflineKey>(*body);
  if (!key) return fail(std::move(key.error()));
  return std::move(*key->mutable_offline_pk());
}

// The id goes as the bytes of AccountId::to_bytes, whereas get_raw_account_info sends whatever
// bytes it is given.
Result<tx::IndexedAccount> HttpClient::get_indexed_account(const AccountId& id) const {
  tx::GetAccountRequest request;
  request.set_id(id.to_bytes());
  return signed_query<tx::IndexedAccount>(std::move(request), "indexed-account");
}

Result<sdk::model::AccountInfo> HttpClient::get_raw_account_info(std::string id) const {
  // The bytes go as they are, whatever their length: callers pass a transfer step's ids.
  tx::GetAccountRequest request;
  request.set_id(std::move(id));
  return signed_query<sdk::model::AccountInfo>(std::move(request), "account-info");
}

// A transfer is found by its numeric transaction id alone, and the reply stays in its wire form.
Result<tx::FinalizedTransfer> HttpClient::get_raw_transfer(std::uint64_t tx_id) const {
  tx::GetTransferRequest request;
  request.set_tx_id(tx_id);
  return signed_query<tx::FinalizedTransfer>(std::move(request), "transfer");
}

// to_list_transfer_request turns the typed filter into the wire request. The reply is one page of
// finalized transfers, left in wire form.
Result<tx::FinalizedTransfers> HttpClient::list_raw_transfers(
    TxnFilter<TransferFilter> filter) const {
  return signed_query<tx::FinalizedTransfers>(to_list_transfer_request(std::move(filter)),
                                              "transfers");
}

// convert_answer takes the query's Result as it is, so a failed query reaches it as well as a
// decoded tx::Action to convert.
Result<Action> HttpClient::get_action(std::uint64_t tx_id) const {
  tx::GetActionRequest request;
  request.set_tx_id(tx_id);
  return convert_answer<Action>(signed_query<tx::Action>(std::move(request), "action"));
}

// convert_items is given the member pointer of the repeated field, and it converts each message in
// that field to an Action.
Result<std::vector<Action>> HttpClient::list_actions(TxnFilter<ActionsFilter> filter) const {
  return convert_items<Action>(
      signed_query<tx::Actions>(to_list_actions_request(std::move(filter)), "actions"),
      &tx::Actions::mutable_actions);
}

Result<std::vector<Transaction>> HttpClient::list_transactions(
    TxnFilter<TransactionsFilter> filter) const {
  return convert_items<Transaction>(
      signed_query<sdk::FinalizedTransactions>(to_list_transactions_request(std::move(filter)),
                                               "transactions"),
      &sdk::FinalizedTransactions::mutable_transactions);
}

// A failed query is returned before any grouping is tried. try_from_groups then builds one vector
// of Transaction for each group in the reply.
Result<std::vector<std::vector<Transaction>>> HttpClient::group_transactions(
    TxnFilter<GroupingFilter> filter) const {
  auto answer = signed_query<sdk::GroupedFinalizedTransactions>(
      to_group_transactions_request(std::move(filter)), "group-transactions");
  if (!answer) return fail(std::move(answer.error()));
  return Transaction::try_from_groups(std::move(*answer));
}

}  // namespace qel
