#pragma once

// The typed reads every transport builds the same way on top of its own raw reads: fetch the
// wire record with the client, then convert (and, for expanded transfers, enhance) it.

#include <cstdint>
#include <vector>

#include "sdk/src/builders/txn_filter.h"
#include "sdk/src/error/qel_error.h"
#include "sdk/src/types/account.h"
#include "sdk/src/types/account_info.h"
#include "sdk/src/types/expanded_transfer.h"
#include "sdk/src/types/transfer.h"

namespace qel {

class QelCoreClient;

// `get_indexed_account`, converted to an `Account`.
Result<Account> read_account(const QelCoreClient& client, const AccountId& id);
// `get_raw_account_info` of the id's bytes, converted to an `AccountInfo`.
Result<AccountInfo> read_account_info(const QelCoreClient& client, const AccountId& id);
// `get_raw_transfer`, converted to a `Transfer`.
Result<Transfer> read_transfer(const QelCoreClient& client, std::uint64_t tx_id);
// `get_raw_transfer`, enhanced with its accounts and converted to an `ExpandedTransfer`.
Result<ExpandedTransfer> read_enhanced_transfer(const QelCoreClient& client, std::uint64_t tx_id);
// `list_raw_transfers`, each enhanced and converted; the first failed conversion ends the list.
Result<std::vector<ExpandedTransfer>> read_enhanced_transfers(const QelCoreClient& client,
                                                              TxnFilter<TransferFilter> filter);
// `list_raw_transfers`, converted; the first failed conversion ends the list.
Result<std::vector<Transfer>> read_transfers(const QelCoreClient& client,
                                             TxnFilter<TransferFilter> filter);

}  // namespace qel
