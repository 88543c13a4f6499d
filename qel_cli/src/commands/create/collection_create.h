#pragma once

#include "qel_cli/src/commands/create/create.h"
#include "qel_cli/src/commands/create/create_run.h"

namespace qel::cli {

// Declares a document collection of the named record type, keyed by the path that fits it.
// Prints "created collection:: {name}" on standard output; an existing collection is the note
// "ignoring existing collection: {name}" and no failure; any other failure is a plain message
// holding the ledger client error's full display text.
CliResult<void> create_collection(const CreateCollectionMetadata& args, CreateRun& run);

}  // namespace qel::cli
