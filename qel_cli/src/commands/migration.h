#pragma once

// Migration files: create, update and delete commands as document operations, sent in file
// order as document transactions. A request the ledger finds too large is halved, and each half
// sent the same way, first half first.

#include <cstdint>
#include <functional>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/top_level_cmds.h"
#include "sdk/src/error/qel_error.h"

namespace qel::sdk {
class Operation;
}
namespace qel {
class EncodedOperations;
}

namespace qel::cli {

// The one document operation of a migration command. Commands of other families are refused
// with "non CUD command in batch " and the command's one-line form; subcommands without a
// document operation with "Not supported". Nothing reaches the ledger.
CliResult<sdk::Operation> document_operation(Commands command, Context& context);

// Sends one chunk, given as its encoded DocumentOperations record, as one document transaction;
// the ledger's answer or its error.
using SendEncodedChunk = std::function<Result<std::uint64_t>(std::string_view chunk)>;

// Sends the operations in file order, each chunk a run of their encoding as it stands. A chunk
// refused as too large (the ledger's gRPC status RESOURCE_EXHAUSTED; not one that gRPC made
// itself, for an answer the client refused or a stream that was reset, which ends the run as any
// other error) is halved, the first half getting n/2
// operations rounded down; a single operation still too large ends the run with "migration
// request is too large even for a single operation: " and the status's message. A chunk refused
// with ALREADY_EXISTS is halved the same way, so that the other operations still land; a single
// operation that exists already counts as done and prints a warning naming it. Any other error
// ends the run unchanged, with the chunks before it applied.
CliResult<void> submit_migration_operations(const EncodedOperations& operations,
                                            const SendEncodedChunk& send);

// The encoded operations sent through the run's ledger client with the run's context id, both
// taken afresh for every request.
CliResult<void> submit_migration_operations(const EncodedOperations& operations,
                                            Context& context);

}  // namespace qel::cli
