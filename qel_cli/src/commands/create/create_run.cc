/*
 * Forwards each CreateRun call to the wrapped Context and keeps no state beyond that reference;
 * results go through the shared print_line, and notes go straight to standard error unchanged.
 */
#include "qel_cli/src/commands/create/create_run.h"

#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {

QelCoreClient& ContextRun::ledger_client() { return context_.ledger_client(); }

std::string ContextRun::context_id() const { return context_.context_id(); }

CliResult<std::string> ContextRun::signer_public_key() {
  auto signer = context_.signer();
  if (!signer) return tl::unexpected(std::move(signer.error()));
  // The key is copied into a string the caller owns, since signer is local to this call.
  return std::string(signer->public_key());
}

bool ContextRun::local_keys() const { return context_.local_keys(); }

CliResult<ImageClient> ContextRun::image_client() { return context_.image_client(); }

CliResult<void> ContextRun::print_line(std::string_view result) { return cli::print_line(result); }

void ContextRun::note(std::string_view text) { write_stderr(text); }

}  // namespace qel::cli
