/*
 * Declares the settlement-lock option records, their describe records, their command-line specs,
 * and the builders implemented in locks.cc; lock_create.cc converts a record with a builder and
 * submits the result. The message types are only forward-declared, so including this header does
 * not pull in the generated protobuf header.
 */
#pragma once

// The settlement-lock subcommands: their option records and the transactions they become.
// Identifiers and steps stay text here; they are converted when the command runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::transaction {
class CreateLock;
class ReleaseLock;
class RedeemLocksForCycle;
}  // namespace qel::sdk::transaction

namespace qel::cli {

struct CreateLockArgs {
  // Any text parse_identifier_bytes accepts: a UUID, 0x hex, b64: base64 or plain text.
  std::string lock_id{};
  // Converted after lock_id, so a bad lock id is reported first.
  std::string cycle_id{};
  AccountId account_id{};  // the account whose balance is locked
  // Sent unchanged; unlike --reason, its option has no default value.
  std::uint64_t amount = 0;
  std::string reason{};  // the command line gives "SETTLEMENT"; a batch record must name one
  // When absent, it becomes empty bytes in the transaction.
  std::optional<std::string> settlement_batch_ref{};
};

struct ReleaseLockArgs {
  // Takes the same forms as CreateLockArgs::lock_id.
  std::string lock_id{};
  // When absent, it becomes empty bytes in the transaction.
  std::optional<std::string> release_ref{};
};

struct RedeemLocksForCycleArgs {
  // Converted only after every step, by build_redeem_locks_for_cycle.
  std::string cycle_id{};
  std::optional<std::string> redemption_tx_ref{};
  std::vector<std::string>
      steps{};  // "<lock_id>:<holder_account_id>:<issuance_account_id>:<amount>"
};

// Field names equal the member names; no field here is wrapped in defaulted, unlike the account
// options.
constexpr auto describe(Tag<CreateLockArgs>) {
  using A = CreateLockArgs;
  return record("CreateLockArgs", field("lock_id", &A::lock_id), field("cycle_id", &A::cycle_id),
                field("account_id", &A::account_id), field("amount", &A::amount),
                field("reason", &A::reason),
                field("settlement_batch_ref", &A::settlement_batch_ref));
}

constexpr auto describe(Tag<ReleaseLockArgs>) {
  using A = ReleaseLockArgs;
  return record("ReleaseLockArgs", field("lock_id", &A::lock_id),
                field("release_ref", &A::release_ref));
}

constexpr auto describe(Tag<RedeemLocksForCycleArgs>) {
  using A = RedeemLocksForCycleArgs;
  return record("RedeemLocksForCycleArgs", field("cycle_id", &A::cycle_id),
                field("redemption_tx_ref", &A::redemption_tx_ref), field("steps", &A::steps));
}

constexpr auto command_line(Tag<CreateLockArgs>) {
  using A = CreateLockArgs;
  // Only --reason has a default, "SETTLEMENT"; --amount also takes -a.
  return command<A>("lock", "Create a new settlement lock reservation transaction")
      .alias("l")
      .args(
          option(&A::lock_id, "--lock-id").help("Lock identifier"),
          option(&A::cycle_id, "--cycle-id").help("Settlement cycle identifier"),
          option(&A::account_id, "--account-id").help("Account to reserve funds from"),
          option(&A::amount, "--amount").short_name('a').help("Reserved amount"),
          option(&A::reason, "--reason").help("Human-readable reason").default_value("SETTLEMENT"),
          option(&A::settlement_batch_ref, "--settlement-batch-ref")
              .help("Optional settlement batch reference"));
}

constexpr auto command_line(Tag<ReleaseLockArgs>) {
  using A = ReleaseLockArgs;
  return command<A>("release-lock", "Release a settlement lock transaction")
      .alias("rl")
      .args(option(&A::lock_id, "--lock-id").help("Lock identifier"),
            option(&A::release_ref, "--release-ref").help("Optional release reference"));
}

// --step is the only option marked required here. Each value is a whole step, and its pieces are
// converted only when the transaction is built.
constexpr auto command_line(Tag<RedeemLocksForCycleArgs>) {
  using A = RedeemLocksForCycleArgs;
  return command<A>("redeem-locks-for-cycle", "Redeem settlement locks for a cycle transaction")
      .alias("rfc")
      .args(option(&A::cycle_id, "--cycle-id").help("Settlement cycle identifier"),
            option(&A::redemption_tx_ref, "--redemption-tx-ref")
                .help("Optional redemption reference"),
            option(&A::steps, "--step")
                .value_name("STEPS")
                .required()
                .help("One redemption step as "
                      "\"<lock_id>:<holder_account_id>:<issuance_account_id>:<amount>\""));
}

// The CreateLock transaction: lock id, then cycle id converted (the first bad one fails).
CliResult<sdk::transaction::CreateLock> build_create_lock(const CreateLockArgs& args);
// The ReleaseLock transaction.
CliResult<sdk::transaction::ReleaseLock> build_release_lock(const ReleaseLockArgs& args);
// The RedeemLocksForCycle transaction: every step first, in order, then the cycle id.
CliResult<sdk::transaction::RedeemLocksForCycle> build_redeem_locks_for_cycle(
    const RedeemLocksForCycleArgs& args);

}  // namespace qel::cli
