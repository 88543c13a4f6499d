// Reads built from the raw reads of the same client: conversions into printable records, the
// transfer enhancement, and the account listing that reads every listed account at once.

#include "sdk/src/grpc/signed_query.h"
#include "sdk/src/qel_core_client/composite_reads.h"
#include "sdk/src/qel_core_client/read_listed_accounts.h"

namespace qel {

Result<Account> GrpcClient::get_account(const AccountId& id) const {
  return read_account(*this, id);
}

Result<AccountInfo> GrpcClient::get_account_info(const AccountId& id) const {
  return read_account_info(*this, id);
}

Result<std::vector<Account>> GrpcClient::list_accounts(PageBuilder<NameOrOwnerFilter> page) const {
  auto listed = signed_query(to_list_account_metadata_request(std::move(page)),
                             &protos::QelQueryServiceClient::list_account_metadata);
  if (!listed) return fail(std::move(listed.error()));
  return read_listed_accounts(*this, *listed);
}

Result<Transfer> GrpcClient::get_transfer(std::uint64_t tx_id) const {
  return read_transfer(*this, tx_id);
}

Result<ExpandedTransfer> GrpcClient::get_enhanced_transfer(std::uint64_t tx_id) const {
  return read_enhanced_transfer(*this, tx_id);
}

Result<std::vector<ExpandedTransfer>> GrpcClient::get_enhanced_transfers(
    TxnFilter<TransferFilter> filter) const {
  return read_enhanced_transfers(*this, std::move(filter));
}

Result<std::vector<Transfer>> GrpcClient::list_transfers(TxnFilter<TransferFilter> filter) const {
  return read_transfers(*this, std::move(filter));
}

}  // namespace qel
