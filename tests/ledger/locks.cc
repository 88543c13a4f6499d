/*
 * Applies the three settlement-lock transactions to the ledger state, each returning an Outcome
 * that is empty on success or carries a refusal. Creating a lock adds its amount to the holder's
 * locked_balance; releasing or redeeming takes the lock's full amount off again and moves the lock
 * out of Active, so a lock leaves Active at most once. Redeeming can also move funds back to
 * issuance accounts through move_funds.
 */
#include "tests/ledger/locks.h"

#include "tests/ledger/account_ids.h"
#include "tests/ledger/accounts.h"
#include "tests/ledger/transfers.h"

namespace qel::test_support::ledger {
namespace {

// Refuses an unknown id with LOCK_NOT_FOUND and a released or redeemed lock with
// INVALID_LOCK_STATE; on success the pointer refers into state.locks.
protos::Result<SettlementLock*, TransactionError> active_lock(LedgerState& state,
                                                              const std::string& lock_id) {
  auto found = state.locks.find(lock_id);
  if (found == state.locks.end()) return refuse(TransactionError::LOCK_NOT_FOUND, "lock not found");
  if (found->second.state != SettlementLock::State::Active) {
    return refuse(TransactionError::INVALID_LOCK_STATE, "lock is not active");
  }
  return &found->second;
}

}  // namespace

Outcome create_lock(LedgerState& state, const sdk::transaction::CreateLock& request) {
  auto account = existing_account(state, request.account_id());
  if (!account) return tl::unexpected(std::move(account.error()));
  if (state.locks.count(request.lock_id()) != 0) {
    return refuse(TransactionError::DUPLICATE_LOCK_ID, "lock id already used");
  }
  Account& holder = **account;
  // locked_balance is part of balance, so the difference is what is still free: balance 100 with
  // 30 locked leaves 70, and a request for 80 is refused.
  if (request.amount() > holder.balance - holder.locked_balance) {
    return refuse(TransactionError::INSUFFICIENT_AVAILABLE_BALANCE, "");
  }
  holder.locked_balance += request.amount();
  state.locks.emplace(request.lock_id(),
                      SettlementLock{request.cycle_id(), request.account_id(), request.amount()});
  return {};
}

Outcome release_lock(LedgerState& state, const sdk::transaction::ReleaseLock& request) {
  auto lock = active_lock(state, request.lock_id());
  if (!lock) return tl::unexpected(std::move(lock.error()));
  // If the holder account is gone, only the lock's state changes.
  if (Account* holder = state.find_account((*lock)->account_id)) {
    holder->locked_balance -= (*lock)->amount;
  }
  (*lock)->state = SettlementLock::State::Released;
  return {};
}

Outcome redeem_locks_for_cycle(LedgerState& state,
                               const sdk::transaction::RedeemLocksForCycle& request) {
  // Checked and applied on copies, so that a refused step leaves everything as it was.
  LedgerState::Locks locks = state.locks;
  std::map<std::string, Account> accounts = state.accounts;
  sdk::transaction::CreateTransfer payback;
  for (const auto& step : request.steps()) {
    auto found = locks.find(step.lock_id());
    if (found == locks.end()) return refuse(TransactionError::LOCK_NOT_FOUND, "lock not found");
    SettlementLock& lock = found->second;
    // A lock redeemed by an earlier step of this same request is no longer Active in the copy, so
    // naming one lock twice refuses the whole request.
    if (lock.state != SettlementLock::State::Active || lock.cycle_id != request.cycle_id() ||
        lock.account_id != step.holder_account_id() || step.amount() > lock.amount) {
      return refuse(TransactionError::INVALID_LOCK_STATE, "step does not match its lock");
    }
    auto holder = accounts.find(lock.account_id);
    // The whole locked amount is unlocked even when the step redeems less; the remainder stays in
    // the holder's balance as available funds.
    if (holder != accounts.end()) holder->second.locked_balance -= lock.amount;
    lock.state = SettlementLock::State::Redeemed;
    // A zero step frees the lock without moving any funds.
    if (step.amount() == 0) continue;
    auto* move = payback.add_transfer_steps();
    move->set_from_account_id(step.holder_account_id());
    move->set_to_account_id(step.issuance_account_id());
    move->set_amount(step.amount());
  }
  // move_funds works on state.accounts, so the unlocked copy goes in first; on refusal the second
  // swap puts the original accounts back, and state.locks has not been touched yet.
  std::swap(state.accounts, accounts);
  if (!payback.transfer_steps().empty()) {
    if (auto moved = move_funds(state, payback); !moved) {
      std::swap(state.accounts, accounts);
      return moved;
    }
  }
  state.locks = std::move(locks);
  return {};
}

}  // namespace qel::test_support::ledger
