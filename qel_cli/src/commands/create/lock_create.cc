/*
 * Submits the three settlement-lock commands through one path. submit_built stops on a conversion
 * error before any client is used and wraps the message with to_transaction_data.
 * submit_transaction then signs it with the ledger client and the run's context id, sends it and
 * reports the transaction id.
 */
#include "qel_cli/src/commands/create/lock_create.h"

#include <utility>

#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel::cli {
namespace {

template <class Kind>
CliResult<void> submit_built(CreateRun& run, std::string_view label, CliResult<Kind> built) {
  if (!built) return tl::unexpected(std::move(built.error()));
  return submit_transaction(run, label, to_transaction_data(std::move(*built)));
}

}  // namespace

CliResult<void> create_lock(const CreateLockArgs& args, CreateRun& run) {
  return submit_built(run, "created lock", build_create_lock(args));
}

CliResult<void> release_lock(const ReleaseLockArgs& args, CreateRun& run) {
  return submit_built(run, "released lock", build_release_lock(args));
}

CliResult<void> redeem_locks_for_cycle(const RedeemLocksForCycleArgs& args, CreateRun& run) {
  return submit_built(run, "redeemed locks for cycle", build_redeem_locks_for_cycle(args));
}

CliResult<void> submit_transaction(CreateRun& run, std::string_view label,
                                   sdk::transaction::TransactionData data) {
  QelCoreClient& client = run.ledger_client();
  auto signed_request = client.signed_transaction(std::move(data), run.context_id());
  if (!signed_request) return tl::unexpected(CliError(std::move(signed_request.error())));
  // Signing and sending fail separately, each wrapped as a CliError; in either case nothing is
  // printed.
  auto response = create_transaction(client, std::move(*signed_request));
  if (!response) return tl::unexpected(CliError(std::move(response.error())));
  run.note(std::string(label) + ":\n");
  // The transaction id is printed as a decimal number.
  return run.print_line(std::to_string(response->tx_id()));
}

}  // namespace qel::cli
