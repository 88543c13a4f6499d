/*
 * Applies transfer transactions to the accounts in LedgerState. check_step validates one step and
 * move_step applies it to a copy of the account map. move_funds keeps that copy only when every
 * step succeeds, so a refused transfer changes no balance. execute_transfer moves funds at once,
 * and execute_initiate_transfer only validates and parks the transfer in state.pending.
 * execute_commit_transfer then collects distinct accepting signers until required_commits is met
 * and moves the funds, or drops the pending entry on a rejecting commit. Transfer records in
 * state.transfers are keyed by the creating transaction's tx id.
 */
#include "tests/ledger/transfers.h"

#include <algorithm>
#include <limits>

#include "tests/ledger/account_ids.h"
#include "tests/support/hex_bytes.h"

namespace qel::test_support::ledger {
namespace {

using sdk::transaction::CreateTransfer;
using sdk::transaction::FinalizedTransfer;
using sdk::transaction::TransferStep;

protos::Result<Account*, TransactionError> step_account(std::map<std::string, Account>& accounts,
                                                        const std::string& id) {
  // The format check comes first, so a malformed id reports INVALID_ACCOUNT_ID rather than
  // NOT_FOUND.
  if (!is_valid_account_id(id)) return refuse(TransactionError::INVALID_ACCOUNT_ID, "invalid account id");
  auto found = accounts.find(id);
  if (found == accounts.end()) return refuse(TransactionError::NOT_FOUND, "account not found: " + to_hex(id));
  return &found->second;
}

// The checks that need no balances: known accounts, a positive amount, two different accounts,
// neither frozen, and a direction that issuance allows.
protos::Result<std::pair<Account*, Account*>, TransactionError> check_step(
    std::map<std::string, Account>& accounts, const TransferStep& step) {
  auto from = step_account(accounts, step.from_account_id());
  if (!from) return tl::unexpected(std::move(from.error()));
  auto to = step_account(accounts, step.to_account_id());
  if (!to) return tl::unexpected(std::move(to.error()));
  if (step.amount() == 0) return refuse(TransactionError::INVALID_TRANSFER, "amount must be positive");
  // Compares map-entry pointers, which are equal exactly when both ids name the same account.
  if (*from == *to) return refuse(TransactionError::INVALID_TRANSFER, "source and destination are the same account");
  if ((*from)->frozen || (*to)->frozen) return refuse(TransactionError::ACCOUNT_FROZEN, "");
  if ((*from)->is_issuance() && !is_eq_or_descendant((*to)->id, (*from)->id)) {
    return refuse(TransactionError::INVALID_TRANSFER, "an issuance account issues only to its descendants");
  }
  if ((*to)->is_issuance() && !is_eq_or_descendant((*from)->id, (*to)->id)) {
    return refuse(TransactionError::INVALID_TRANSFER, "an issuance account takes back only from its descendants");
  }
  return std::pair{*from, *to};
}

Outcome move_step(std::map<std::string, Account>& accounts, const TransferStep& step) {
  auto ends = check_step(accounts, step);
  if (!ends) return tl::unexpected(std::move(ends.error()));
  auto [from, to] = *ends;
  const std::uint64_t amount = step.amount();
  if (from->is_issuance()) {
    // Tests headroom before adding, so the sum never wraps: with issued_balance at max minus 5, an
    // amount of 6 is refused.
    if (from->issued_balance > std::numeric_limits<std::uint64_t>::max() - amount) {
      return refuse(TransactionError::BALANCE_OVERFLOW, "");
    }
    // A limit of 0 means unlimited. With limit 100 and 90 already issued, an amount of 20 reaches
    // 110 and is refused, while 10 reaches 100 and passes.
    if (from->issuance_limit != 0 && from->issued_balance + amount > from->issuance_limit) {
      return refuse(TransactionError::ISSUANCE_LIMIT_EXCEEDED, "");
    }
    from->issued_balance += amount;
  } else {
    if (from->balance < amount) return refuse(TransactionError::INSUFFICIENT_BALANCE, "");
    // Locked amounts stay put until their lock is released or redeemed.
    if (from->balance - from->locked_balance < amount) {
      return refuse(TransactionError::INSUFFICIENT_AVAILABLE_BALANCE, "");
    }
    // The source is debited before the destination is checked; a destination refusal leaves this
    // debit only in the copy, which move_funds discards.
    from->balance -= amount;
  }
  if (to->is_issuance()) {
    // Clamped at zero: with 5 issued and 8 returned, issued_balance becomes 0 rather than
    // wrapping.
    to->issued_balance -= std::min(amount, to->issued_balance);
  } else {
    if (to->balance > std::numeric_limits<std::uint64_t>::max() - amount) {
      return refuse(TransactionError::BALANCE_OVERFLOW, "");
    }
    // As with issuance, a balance_limit of 0 means unlimited.
    if (to->balance_limit != 0 && to->balance + amount > to->balance_limit) {
      return refuse(TransactionError::HOLDING_LIMIT_EXCEEDED, "");
    }
    to->balance += amount;
  }
  return {};
}

std::uint64_t volume_of(const CreateTransfer& transfer) {
  std::uint64_t volume = 0;
  for (const auto& step : transfer.transfer_steps()) volume += step.amount();
  return volume;
}

FinalizedTransfer& record_transfer(LedgerState& state, const Submission& submission,
                                   const CreateTransfer& transfer, FinalizedTransfer::TransferState state_now) {
  // operator[] creates the record, or overwrites whatever is already stored under this tx id.
  FinalizedTransfer& finalized = state.transfers[submission.tx_id];
  finalized.set_tx_id(submission.tx_id);
  finalized.set_context_id(submission.payload.context_id());
  *finalized.mutable_transfer_steps() = transfer.transfer_steps();
  finalized.set_timestamp(submission.timestamp);
  finalized.set_state(state_now);
  return finalized;
}

}  // namespace

Outcome move_funds(LedgerState& state, const CreateTransfer& transfer) {
  if (transfer.transfer_steps().empty()) return refuse(TransactionError::INVALID_TRANSFER, "transfer has no steps");
  // Steps run against a copy so that a later step sees earlier steps' effects, and a refusal
  // midway leaves state.accounts untouched.
  auto accounts = state.accounts;
  for (const auto& step : transfer.transfer_steps()) {
    if (auto moved = move_step(accounts, step); !moved) return moved;
  }
  state.accounts = std::move(accounts);
  return {};
}

// Steps whose source account is missing add nothing. With a baseline of 2 and a tier of min_amount
// 1000 and min_commits 3, a step of 1500 requires 3 and a step of 999 requires 2.
std::uint32_t required_commits(const LedgerState& state, const CreateTransfer& transfer) {
  std::uint32_t required = 1;
  for (const auto& step : transfer.transfer_steps()) {
    auto found = state.accounts.find(step.from_account_id());
    if (found == state.accounts.end()) continue;
    required = std::max(required, found->second.min_commits);
    for (const auto& tier : found->second.commit_thresholds) {
      if (step.amount() >= tier.min_amount()) required = std::max(required, tier.min_commits());
    }
  }
  return required;
}

Outcome execute_transfer(LedgerState& state, const Submission& submission, const CreateTransfer& transfer,
                         sdk::transaction::TransactionResponse& response) {
  Outcome moved = move_funds(state, transfer);
  if (moved) {
    // Only an accepted transfer is echoed back in the response.
    record_transfer(state, submission, transfer, FinalizedTransfer::ACCEPTED);
    *response.mutable_transfer_committed() = transfer;
    state.metrics.set_transfer_count(state.metrics.transfer_count() + 1);
    state.metrics.set_transfer_volume(state.metrics.transfer_volume() + volume_of(transfer));
  } else {
    *record_transfer(state, submission, transfer, FinalizedTransfer::REJECTED).mutable_error() = moved.error();
    // A refused plain transfer still leaves a REJECTED record carrying its error, and counts as a
    // transfer error.
    state.metrics.set_transfer_errors(state.metrics.transfer_errors() + 1);
  }
  return moved;
}

Outcome execute_initiate_transfer(LedgerState& state, const Submission& submission,
                                  const CreateTransfer& transfer) {
  // An empty transfer is refused before any record is written, so no transfer entry exists for its
  // tx id.
  if (transfer.transfer_steps().empty()) return refuse(TransactionError::INVALID_TRANSFER, "transfer has no steps");
  // The copy serves only check_step's non-const parameter; no step is applied and no balance is
  // checked here.
  auto accounts = state.accounts;
  for (const auto& step : transfer.transfer_steps()) {
    if (auto checked = check_step(accounts, step); !checked) return tl::unexpected(std::move(checked.error()));
  }
  record_transfer(state, submission, transfer, FinalizedTransfer::PENDING);
  // The full transfer is kept so that the final commit can move funds without the initiating
  // request.
  state.pending[submission.tx_id].transfer = transfer;
  return {};
}

Outcome execute_commit_transfer(LedgerState& state, const Submission& submission,
                                const sdk::transaction::CommitTransfer& commit,
                                sdk::transaction::TransactionResponse& response) {
  auto found = state.transfers.find(commit.pending_tx_id());
  if (found == state.transfers.end()) return refuse(TransactionError::NOT_FOUND, "transfer not found");
  FinalizedTransfer& finalized = found->second;
  // Readers of a commit take its steps from here, refused or not.
  *response.mutable_transfer_committed()->mutable_transfer_steps() = finalized.transfer_steps();
  auto pending = state.pending.find(commit.pending_tx_id());
  // A transfer that is already finished, including a plain one, has a record but no pending entry.
  if (pending == state.pending.end()) return refuse(TransactionError::INVALID_TRANSFER, "transfer is not pending");
  switch (commit.new_state()) {
    case sdk::transaction::CommitTransfer::REJECTED:
      finalized.set_state(FinalizedTransfer::REJECTED);
      // A single rejecting commit ends the transfer, however many accepts were collected.
      state.pending.erase(pending);
      return {};
    case sdk::transaction::CommitTransfer::ACCEPTED:
      break;
    default:
      return refuse(TransactionError::BAD_REQUEST, "unknown commit state");
  }
  const std::string& signer = submission.signature.public_key();
  // Each signer counts once; a repeated accept is refused and leaves the count unchanged.
  if (pending->second.accepted_by.count(signer) != 0) {
    return refuse(TransactionError::COMMIT_ALREADY_RECORDED, "");
  }
  const auto& transfer = pending->second.transfer;
  // Counts this signer with the earlier ones. If 3 are required and 1 is recorded, 2 < 3, so this
  // signer is recorded and the transfer waits; with 2 recorded, funds move. The requirement is
  // recomputed from the current account settings at each commit.
  if (pending->second.accepted_by.size() + 1 < required_commits(state, transfer)) {
    pending->second.accepted_by.insert(signer);
    return {};
  }
  // A failed move leaves the pending entry, its signers and the PENDING record in place, so a
  // later commit from a new signer retries the move.
  if (auto moved = move_funds(state, transfer); !moved) {
    state.metrics.set_transfer_errors(state.metrics.transfer_errors() + 1);
    return moved;
  }
  finalized.set_state(FinalizedTransfer::ACCEPTED);
  state.metrics.set_transfer_count(state.metrics.transfer_count() + 1);
  state.metrics.set_transfer_volume(state.metrics.transfer_volume() + volume_of(transfer));
  // The final signer is never inserted; the entry is removed once the funds have moved.
  state.pending.erase(pending);
  return {};
}

}  // namespace qel::test_support::ledger
