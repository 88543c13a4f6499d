/*
 * Implements the account and transfer reads by handing `*this` to shared free functions, so each
 * reaches the transport only through its virtual raw reads. Only list_accounts does work here: it
 * fetches one page of account metadata, then lets read_listed_accounts read each listed account.
 */
#include "sdk/src/qel_core_client/composed_reads_client.h"

#include <utility>

#include "sdk/src/qel_core_client/composite_reads.h"
#include "sdk/src/qel_core_client/read_listed_accounts.h"

namespace qel {

Result<Account> ComposedReadsClient::get_account(const AccountId& id) const {
  return read_account(*this, id);
}

Result<AccountInfo> ComposedReadsClient::get_account_info(const AccountId& id) const {
  return read_account_info(*this, id);
}

Result<std::vector<Account>> ComposedReadsClient::list_accounts(
    PageBuilder<NameOrOwnerFilter> page) const {
  // The page's request goes to the raw metadata list, and its error returns before any account is
  // read.
  auto listed = list_raw_account_metadata(to_list_account_metadata_request(std::move(page)));
  if (!listed) return fail(std::move(listed.error()));
  return read_listed_accounts(*this, *listed);
}

Result<Transfer> ComposedReadsClient::get_transfer(std::uint64_t tx_id) const {
  return read_transfer(*this, tx_id);
}

Result<ExpandedTransfer> ComposedReadsClient::get_enhanced_transfer(std::uint64_t tx_id) const {
  return read_enhanced_transfer(*this, tx_id);
}

Result<std::vector<ExpandedTransfer>> ComposedReadsClient::get_enhanced_transfers(
    TxnFilter<TransferFilter> filter) const {
  return read_enhanced_transfers(*this, std::move(filter));
}

Result<std::vector<Transfer>> ComposedReadsClient::list_transfers(
    TxnFilter<TransferFilter> filter) const {
  return read_transfers(*this, std::move(filter));
}

}  // namespace qel
