#include "qel_cli/src/commands/migration.h"

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "codecs/src/debug_escape.h"
#include "qel_cli/src/commands/command_records.h"
#include "qel_cli/src/commands/create/document_operation.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "sdk/document.pb.h"
#include "sdk/src/collections/encoded_operations.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli {
namespace {

// The families whose commands change documents.
template <class C>
constexpr bool k_changes_documents =
    std::is_same_v<C, CreateCommand> || std::is_same_v<C, UpdateCommand> ||
    std::is_same_v<C, DeleteCommand>;

// A stretch of the operation list, [begin, end), in file order.
struct Chunk {
  std::size_t begin;
  std::size_t end;
};

// The ledger's own status 8, in place of its answer: the refusal of the request's size. gRPC
// gives code 8 also to statuses it makes on the client's side (an answer over the receive bound
// or the memory quota, metadata over the client's limit, a stream reset with ENHANCE_YOUR_CALM),
// after the ledger had the whole request, and a status 8 after answer headers or a message is
// no refusal of the request either: the ledger may have applied it, and sending its operations
// again could apply them twice, so those end the run. The rule for changes decides which is a
// verdict (is_change_in_doubt), and the status keeps its judgement (is_server_verdict).
bool is_too_large(const QelError& error) {
  const auto* status = error.get_if<GrpcStatus>();
  return status != nullptr && status->code == GrpcCode::ResourceExhausted &&
         is_server_verdict(*status);
}

bool is_already_exists(const QelError& error) {
  const auto* refused = error.get_if<sdk::transaction::TransactionError>();
  return refused != nullptr &&
         refused->code() == sdk::transaction::TransactionError::ALREADY_EXISTS;
}

// What an operation does, for the warning that names it.
std::string describe_operation(const sdk::Operation& operation) {
  switch (operation.operation_case()) {
    case sdk::Operation::kInsertDocument:
      return "insert into " + operation.insert_document().collection();
    case sdk::Operation::kUpdateDocument:
      return "update in " + operation.update_document().collection();
    case sdk::Operation::kDeleteDocument:
      return "delete from " + operation.delete_document().collection();
    case sdk::Operation::kInsertCollection:
      return "collection " + operation.insert_collection().name();
    case sdk::Operation::kInsertIndex:
      return "index on " + operation.insert_index().collection();
    default:
      return "empty operation";
  }
}

// Puts the two halves of `chunk` on the work list so that the first half is taken first.
void halve(const Chunk& chunk, std::vector<Chunk>& work) {
  const std::size_t middle = chunk.begin + (chunk.end - chunk.begin) / 2;
  work.push_back({middle, chunk.end});
  work.push_back({chunk.begin, middle});
}

}  // namespace

CliResult<sdk::Operation> document_operation(Commands command, Context& context) {
  return std::visit(
      [&](auto& c) -> CliResult<sdk::Operation> {
        using C = std::decay_t<decltype(c)>;
        // Each family of documents gives `document_operation(<its subcommand>, Context&)`.
        if constexpr (k_changes_documents<C> &&
                      requires { document_operation(std::move(c.cmd), context); }) {
          return document_operation(std::move(c.cmd), context);
        } else {
          return tl::unexpected(not_in_migration(command));
        }
      },
      command);
}

namespace {

// Sends operations [0, count) in chunks through `send`, halving as the ledger asks (see
// submit_migration_operations); `describe` names an operation in the warning.
CliResult<void> submit_chunks(std::size_t count,
                              const std::function<Result<std::uint64_t>(Chunk)>& send,
                              const std::function<std::string(std::size_t)>& describe) {
  // Last in, first out: a chunk is sent only after everything before it in the file. The list
  // holds at most one waiting second half per level of halving.
  std::vector<Chunk> work{{0, count}};
  while (!work.empty()) {
    const Chunk chunk = work.back();
    work.pop_back();
    const std::size_t size = chunk.end - chunk.begin;
    if (size == 0) continue;  // only a file without commands
    auto sent = send(chunk);
    if (sent) continue;
    if (is_too_large(sent.error())) {
      if (size == 1) {
        return cli_fail("migration request is too large even for a single operation: " +
                        escape_control_characters(sent.error().get_if<GrpcStatus>()->message));
      }
      halve(chunk, work);
    } else if (is_already_exists(sent.error())) {
      // One existing document must not keep the others of its chunk from landing.
      if (size == 1) {
        write_stderr("warning: migration command " + std::to_string(chunk.begin + 1) + " (" +
                     describe(chunk.begin) + ") already exists; counted as done\n");
        continue;
      }
      halve(chunk, work);
    } else {
      return tl::unexpected(CliError(std::move(sent.error())));
    }
  }
  return {};
}

}  // namespace

CliResult<void> submit_migration_operations(const EncodedOperations& operations,
                                            const SendEncodedChunk& send) {
  return submit_chunks(
      operations.size(),
      [&](Chunk chunk) { return send(operations.encoded(chunk.begin, chunk.end)); },
      [&](std::size_t index) { return describe_operation(operations[index]); });
}

CliResult<void> submit_migration_operations(const EncodedOperations& operations,
                                            Context& context) {
  return submit_migration_operations(operations, [&](std::string_view chunk) {
    return context.ledger_client().encoded_documents(chunk, context.context_id());
  });
}

}  // namespace qel::cli
