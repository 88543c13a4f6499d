/*
 * Sends one commit for a pending transfer through the run's ledger client, tagged with the run's
 * context id, and prints one line for the outcome: rejected, accepted and finalized, or accepted
 * but still pending.
 */
#include "qel_cli/src/commands/update/transfer.h"

#include <string>

#include "qel_cli/src/commands/create/create_run.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli {

CliResult<void> update_transfer(const UpdateTransferArgs& args, CreateRun& run) {
  const QelCoreClient& client = run.ledger_client();
  const bool accept = args.state == TransferState::Accept;
  auto committed = client.commit_transfer(args.id, accept, run.context_id());
  if (!committed) return tl::unexpected(CliError(std::move(committed.error())));
  const std::string id = std::to_string(args.id);
  // A reject prints its line whatever the commit result reports; only an accepting commit reads
  // the `committed` flag.
  if (!accept) return run.print_line("Transfer " + id + " has been rejected");
  if (committed->committed) return run.print_line("Transfer " + id + " has been accepted");
  return run.print_line("Commit recorded for transfer " + id +
                        " \xE2\x80\x94 transfer is still pending (more commits required)");
}

}  // namespace qel::cli
