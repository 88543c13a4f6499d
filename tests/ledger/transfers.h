#pragma once

// Transfers: plain transfers move their amounts at once; initiated ones wait as pending until
// enough distinct accepting commits arrive, or one rejecting commit.
//
// Money model: a leaf holds a balance; an issuance account (a root or a level) issues into its
// own descendants, which raises its issued balance, and takes amounts back from them, which
// lowers it.

#include <cstdint>

#include "sdk/transaction/transaction.pb.h"
#include "tests/ledger/ledger_state.h"

namespace qel::test_support::ledger {

// Moves the amounts of every step, or nothing when one step is refused.
Outcome move_funds(LedgerState& state, const sdk::transaction::CreateTransfer& transfer);

// The distinct accepting commits a pending transfer needs: the highest of its source
// accounts' baselines (at least 1) and of the tiers its amounts reach.
std::uint32_t required_commits(const LedgerState& state, const sdk::transaction::CreateTransfer& transfer);

// A `transfer` transaction; records its finalized transfer, accepted or rejected.
Outcome execute_transfer(LedgerState& state, const Submission& submission,
                         const sdk::transaction::CreateTransfer& transfer,
                         sdk::transaction::TransactionResponse& response);

// An `initiate_transfer` transaction; records a pending transfer.
Outcome execute_initiate_transfer(LedgerState& state, const Submission& submission,
                                  const sdk::transaction::CreateTransfer& transfer);

// A `commit_transfer` transaction on a pending transfer.
Outcome execute_commit_transfer(LedgerState& state, const Submission& submission,
                                const sdk::transaction::CommitTransfer& commit,
                                sdk::transaction::TransactionResponse& response);

}  // namespace qel::test_support::ledger
