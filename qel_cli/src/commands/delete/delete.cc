/*
 * Carries out each delete subcommand as one delete operation, keyed by the id's bytes, in the
 * collection named by the subcommand's type. operation_of builds that operation. delete_document
 * sends it in a one-operation document transaction under the run's context id and notes what was
 * removed. document_operation returns the same operation without sending it. The Delete variant is
 * dispatched with std::visit so each alternative keeps its own collection.
 */
#include "qel_cli/src/commands/delete/delete.h"

#include <string>

#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel::cli {
namespace {

// The operation of every subcommand: its collection, the id's bytes as the primary key.
template <class Args>
sdk::Operation operation_of(const Args& args) {
  DocumentBuilder builder;
  builder.delete_custom(Args::k_collection, args.id.to_bytes());
  // The builder holds only the operation added above, so front() is that operation, moved out
  // before the builder is discarded.
  return std::move(builder.operations.front());
}

template <class Args>
CliResult<void> delete_document(const Args& args, CreateRun& run) {
  QelCoreClient& client = run.ledger_client();
  DocumentBuilder builder;
  // The operation comes from operation_of, so the sent delete and the one document_operation
  // returns are built the same way.
  builder.insert_operation(operation_of(args));
  auto sent = documents(client, Ctx<DocumentBuilder>{std::move(builder), run.context_id()});
  if (!sent) return tl::unexpected(CliError(std::move(sent.error())));
  run.note("deleted " + args.id.to_string() + " in " +
           std::string(protos::display_name(Args::k_collection)) + "\n");
  return {};
}

}  // namespace

ChoiceReader<Delete> declare_command_line(Tag<Delete>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Delete>(app, scope);
}

CliResult<void> run(const Delete& cmd, Context& context) {
  // ContextRun gives delete_document the CreateRun it works through: ledger client, context id and
  // notes.
  ContextRun run(context);
  return std::visit([&](const auto& args) { return delete_document(args, run); }, cmd);
}

CliResult<sdk::Operation> document_operation(Delete cmd, Context&) {
  return std::visit([](const auto& args) { return operation_of(args); }, cmd);
}

}  // namespace qel::cli
