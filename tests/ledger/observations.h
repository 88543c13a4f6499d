#pragma once

// The five observation streams. Each sends one FinalizedTransactions message per finalized
// transaction that it selects (a TransactionMetrics message per transaction for the metrics),
// first those from the requested starting transaction on, then new ones as they happen.

#include "tests/ledger/routes.h"

namespace qel::test_support::ledger {

// Adds ObserveTransfers, ObserveAccounts, ObserveActions, ObserveResources and ObserveMetrics.
void add_observations(Routes& routes);

}  // namespace qel::test_support::ledger
