#pragma once

// Settlement locks: a lock reserves part of a leaf's balance for a settlement cycle until it is
// released, or redeemed with the cycle (the redeemed amount goes back to the issuance account).
// A lock id is used once; locked amounts leave the available balance, not the balance.

#include "sdk/transaction/transaction.pb.h"
#include "tests/ledger/ledger_state.h"

namespace qel::test_support::ledger {

// A `create_lock` transaction: a known account, a new lock id and enough available balance.
Outcome create_lock(LedgerState& state, const sdk::transaction::CreateLock& request);

// A `release_lock` transaction on an active lock.
Outcome release_lock(LedgerState& state, const sdk::transaction::ReleaseLock& request);

// A `redeem_locks_for_cycle` transaction: every step names an active lock of the cycle held by
// its holder, for at most the locked amount; all steps apply or none.
Outcome redeem_locks_for_cycle(LedgerState& state,
                               const sdk::transaction::RedeemLocksForCycle& request);

}  // namespace qel::test_support::ledger
