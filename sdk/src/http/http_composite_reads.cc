// Reads built from the raw reads of the same client: conversions into printable records, the
// transfer enhancement, and the account listing that reads every listed account at once.

#include "sdk/src/http/http_signed_query.h"
#include "sdk/src/qel_core_client/composite_reads.h"
#include "sdk/src/qel_core_client/read_listed_accounts.h"

namespace qel {

Result<Account> HttpClient::get_account(const AccountId& id) const {
  return read_account(*this, id);
}

Result<AccountInfo> HttpClient::get_account_info(const AccountId& id) const {
  return read_account_info(*this, id);
}

Result<std::vector<Account>> HttpClient::list_accounts(PageBuilder<NameOrOwnerFilter> page) const {
  auto listed = signed_query<sdk::ListAccountMetadataResponse>(
      to_list_account_metadata_request(std::move(page)), "accounts-metadata");
  if (!listed) return fail(std::move(listed.error()));
  return read_listed_accounts(*this, *listed);
}

Result<Transfer> HttpClient::get_transfer(std::uint64_t tx_id) const {
  return read_transfer(*this, tx_id);
}

Result<ExpandedTransfer> HttpClient::get_enhanced_transfer(std::uint64_t tx_id) const {
  return read_enhanced_transfer(*this, tx_id);
}

Result<std::vector<ExpandedTransfer>> HttpClient::get_enhanced_transfers(
    TxnFilter<TransferFilter> filter) const {
  return read_enhanced_transfers(*this, std::move(filter));
}

Result<std::vector<Transfer>> HttpClient::list_transfers(TxnFilter<TransferFilter> filter) const {
  return read_transfers(*this, std::move(filter));
}

}  // namespace qel
