// Reads built from the raw reads of the same client: conversions into printable records, the
// transfer enhancement, and the account listing that reads every listed account at once.

#include "sdk/src/grpc/signed_query.h"
#include "sdk/src/qel_core_client/read_listed_accounts.h"
#include "sdk/src/types/convert_list.h"

namespace qel {

Result<Account> GrpcClient::get_account(const AccountId& id) const {
  auto indexed = get_indexed_account(id);
  if (!indexed) return fail(std::move(indexed.error()));
  return Account::try_from(std::move(*indexed));
}

Result<AccountInfo> GrpcClient::get_account_info(const AccountId& id) const {
  auto info = get_raw_account_info(id.to_bytes());
  if (!info) return fail(std::move(info.error()));
  return AccountInfo::try_from(std::move(*info));
}

Result<std::vector<Account>> GrpcClient::list_accounts(PageBuilder<NameOrOwnerFilter> page) const {
  auto listed = signed_query(to_list_account_metadata_request(std::move(page)),
                             &protos::QelQueryServiceClient::list_account_metadata);
  if (!listed) return fail(std::move(listed.error()));
  return read_listed_accounts(*this, *listed);
}

Result<Transfer> GrpcClient::get_transfer(std::uint64_t tx_id) const {
  auto transfer = get_raw_transfer(tx_id);
  if (!transfer) return fail(std::move(transfer.error()));
  return Transfer::try_from(std::move(*transfer));
}

Result<ExpandedTransfer> GrpcClient::get_enhanced_transfer(std::uint64_t tx_id) const {
  auto transfer = get_raw_transfer(tx_id);
  if (!transfer) return fail(std::move(transfer.error()));
  auto enhanced = enhance_transfer(std::move(*transfer));
  if (!enhanced) return fail(std::move(enhanced.error()));
  return ExpandedTransfer::try_from(std::move(*enhanced));
}

Result<std::vector<ExpandedTransfer>> GrpcClient::get_enhanced_transfers(
    TxnFilter<TransferFilter> filter) const {
  auto listed = list_raw_transfers(std::move(filter));
  if (!listed) return fail(std::move(listed.error()));
  std::vector<sdk::transaction::FinalizedTransfer> transfers(
      std::make_move_iterator(listed->mutable_transfers()->begin()),
      std::make_move_iterator(listed->mutable_transfers()->end()));
  auto enhanced = enhance_transfers(std::move(transfers));
  if (!enhanced) return fail(std::move(enhanced.error()));
  return try_from_list<ExpandedTransfer>(std::move(*enhanced));
}

Result<std::vector<Transfer>> GrpcClient::list_transfers(TxnFilter<TransferFilter> filter) const {
  auto listed = list_raw_transfers(std::move(filter));
  if (!listed) return fail(std::move(listed.error()));
  return try_from_list<Transfer>(std::move(*listed->mutable_transfers()));
}

}  // namespace qel
