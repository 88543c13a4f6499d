#pragma once

// The base of every transport: the typed reads that are the same whatever carries them, each
// one raw read of the client (or a few) converted into its printable record (composite_reads.h).
// A transport supplies the raw reads and the rest of the interface.

#include <cstdint>
#include <vector>

#include "sdk/src/qel_core_client.h"

namespace qel {

class ComposedReadsClient : public QelCoreClient {
 public:
  // `get_indexed_account`, converted.
  Result<Account> get_account(const AccountId& id) const override;
  // `get_raw_account_info` of the id's 16 bytes, converted.
  Result<AccountInfo> get_account_info(const AccountId& id) const override;
  // `get_raw_transfer`, converted.
  Result<Transfer> get_transfer(std::uint64_t tx_id) const override;
  // `get_raw_transfer`, enhanced with its accounts and converted.
  Result<ExpandedTransfer> get_enhanced_transfer(std::uint64_t tx_id) const override;
  // `list_raw_transfers`, each enhanced and converted, in list order.
  Result<std::vector<ExpandedTransfer>> get_enhanced_transfers(
      TxnFilter<TransferFilter> filter) const override;
  // `list_raw_transfers`, converted.
  Result<std::vector<Transfer>> list_transfers(TxnFilter<TransferFilter> filter) const override;

 protected:
  ComposedReadsClient() = default;
};

}  // namespace qel
