/*
 * Builds the three settlement-lock messages from their option records. Identifier texts go through
 * parse_identifier_bytes, and optional references through optional_text_bytes. The first failure
 * returns its message, and the partly built message is dropped. The account id is sent as its
 * bytes; the amount and the reason are copied as they are.
 */
#include "qel_cli/src/commands/create/locks.h"

#include <utility>

#include "qel_cli/src/commands/create/lock_ids.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::cli {

CliResult<sdk::transaction::CreateLock> build_create_lock(const CreateLockArgs& args) {
  auto lock_id = parse_identifier_bytes(args.lock_id, "lock_id");
  if (!lock_id) return tl::unexpected(std::move(lock_id.error()));
  auto cycle_id = parse_identifier_bytes(args.cycle_id, "cycle_id");
  if (!cycle_id) return tl::unexpected(std::move(cycle_id.error()));
  sdk::transaction::CreateLock lock;
  lock.set_lock_id(std::move(*lock_id));
  lock.set_cycle_id(std::move(*cycle_id));
  lock.set_account_id(args.account_id.to_bytes());
  lock.set_amount(args.amount);
  lock.set_reason(args.reason);
  // An absent reference still sets the field, to empty bytes.
  lock.set_settlement_batch_ref(optional_text_bytes(args.settlement_batch_ref));
  return lock;
}

CliResult<sdk::transaction::ReleaseLock> build_release_lock(const ReleaseLockArgs& args) {
  auto lock_id = parse_identifier_bytes(args.lock_id, "lock_id");
  if (!lock_id) return tl::unexpected(std::move(lock_id.error()));
  sdk::transaction::ReleaseLock release;
  release.set_lock_id(std::move(*lock_id));
  release.set_release_ref(optional_text_bytes(args.release_ref));
  return release;
}

CliResult<sdk::transaction::RedeemLocksForCycle> build_redeem_locks_for_cycle(
    const RedeemLocksForCycleArgs& args) {
  sdk::transaction::RedeemLocksForCycle redeem;
  // With a bad second step and a bad cycle id, the error names the step, and no later step is
  // parsed.
  for (const std::string& step : args.steps) {
    auto parsed = parse_redemption_step(step);
    if (!parsed) return tl::unexpected(std::move(parsed.error()));
    *redeem.add_steps() = std::move(*parsed);
  }
  auto cycle_id = parse_identifier_bytes(args.cycle_id, "cycle_id");
  if (!cycle_id) return tl::unexpected(std::move(cycle_id.error()));
  redeem.set_cycle_id(std::move(*cycle_id));
  redeem.set_redemption_tx_ref(optional_text_bytes(args.redemption_tx_ref));
  return redeem;
}

}  // namespace qel::cli
