/*
 * Builds typed reads from a client's raw reads. Each function fetches the wire record, returns the
 * read's error unchanged, and only then converts. The enhanced forms first ask the client to
 * enhance the raw transfers, and an enhance error also passes unchanged.
 */
#include "sdk/src/qel_core_client/composite_reads.h"

#include <iterator>
#include <utility>

#include "sdk/src/qel_core_client.h"
#include "sdk/src/types/convert_list.h"

namespace qel {

Result<Account> read_account(const QelCoreClient& client, const AccountId& id) {
  auto indexed = client.get_indexed_account(id);
  if (!indexed) return fail(std::move(indexed.error()));
  return Account::try_from(std::move(*indexed));
}

Result<AccountInfo> read_account_info(const QelCoreClient& client, const AccountId& id) {
  // The raw info read takes the id as bytes from to_bytes, not the AccountId itself.
  auto info = client.get_raw_account_info(id.to_bytes());
  if (!info) return fail(std::move(info.error()));
  return AccountInfo::try_from(std::move(*info));
}

Result<Transfer> read_transfer(const QelCoreClient& client, std::uint64_t tx_id) {
  auto transfer = client.get_raw_transfer(tx_id);
  if (!transfer) return fail(std::move(transfer.error()));
  return Transfer::try_from(std::move(*transfer));
}

Result<ExpandedTransfer> read_enhanced_transfer(const QelCoreClient& client, std::uint64_t tx_id) {
  auto transfer = client.get_raw_transfer(tx_id);
  if (!transfer) return fail(std::move(transfer.error()));
  // Enhancement takes the raw transfer by move, so it must come after the error check and before
  // conversion.
  auto enhanced = client.enhance_transfer(std::move(*transfer));
  if (!enhanced) return fail(std::move(enhanced.error()));
  return ExpandedTransfer::try_from(std::move(*enhanced));
}

Result<std::vector<ExpandedTransfer>> read_enhanced_transfers(const QelCoreClient& client,
                                                              TxnFilter<TransferFilter> filter) {
  auto listed = client.list_raw_transfers(std::move(filter));
  if (!listed) return fail(std::move(listed.error()));
  // The repeated field's elements are moved into a plain vector for enhance_transfers, leaving the
  // listed response holding moved-from transfers.
  std::vector<sdk::transaction::FinalizedTransfer> transfers(
      std::make_move_iterator(listed->mutable_transfers()->begin()),
      std::make_move_iterator(listed->mutable_transfers()->end()));
  auto enhanced = client.enhance_transfers(std::move(transfers));
  if (!enhanced) return fail(std::move(enhanced.error()));
  return try_from_list<ExpandedTransfer>(std::move(*enhanced));
}

Result<std::vector<Transfer>> read_transfers(const QelCoreClient& client,
                                             TxnFilter<TransferFilter> filter) {
  auto listed = client.list_raw_transfers(std::move(filter));
  if (!listed) return fail(std::move(listed.error()));
  // Here the repeated field itself is moved into the conversion, with no enhance step.
  return try_from_list<Transfer>(std::move(*listed->mutable_transfers()));
}

}  // namespace qel
