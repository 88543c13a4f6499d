#pragma once

// The unary queries over the ledger's own state: transfers, accounts, actions, transactions,
// the chain height and the offline key.

#include "tests/ledger/routes.h"

namespace qel::test_support::ledger {

// Adds GetTransfer, ListTransfers, GetIndexedAccount, GetAccountInfo, GetAction, ListActions,
// GetChainInfo, GetTransaction, ListTransactions, GroupTransactions and GetOfflineKey.
void add_ledger_queries(Routes& routes);

}  // namespace qel::test_support::ledger
