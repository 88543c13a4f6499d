#pragma once

// Create commands in migration files: the document each makes, as one operation, unsent.

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/create/create.h"

namespace qel::sdk {
class Operation;
}

namespace qel::cli {

class Context;

// The insert of the document that the subcommand's options build, with the run's signer's
// public key as the default owner ("signer missing" without one); the new collection of
// collection-metadata, which needs no signer. Every other subcommand: "Not supported".
CliResult<sdk::Operation> document_operation(Create cmd, Context& context);

}  // namespace qel::cli
