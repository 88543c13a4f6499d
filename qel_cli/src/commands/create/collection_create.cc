/*
 * Declares a collection on the ledger by sending a builder that holds one new-collection operation
 * under the run's context id, then turns the outcome into output or a failure.
 */
#include "qel_cli/src/commands/create/collection_create.h"

#include <string>
#include <utility>

#include "protos/src/new_collection.h"
#include "qel_cli/src/commands/create/store_create.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/error/grpc_status.h"
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel::cli {

CliResult<void> create_collection(const CreateCollectionMetadata& args, CreateRun& run) {
  QelCoreClient& client = run.ledger_client();
  DocumentBuilder builder;
  builder.insert_operation(protos::new_collection(args.name, args.descriptor, {}));
  auto sent = documents(client, Ctx<DocumentBuilder>{std::move(builder), run.context_id()});
  if (sent) return run.print_line("created collection:: " + args.name);
  // An already-existing collection is only noted, so a repeated run still succeeds.
  if (is_already_exists(sent.error())) {
    run.note("ignoring existing collection: " + args.name + "\n");
    return {};
  }
  // The full display text, which leaves out the cause: a change in doubt still says so.
  std::string text = sent.error().to_string();
  const auto* status = sent.error().get_if<GrpcStatus>();
  // Only a gRPC status can mark a change in doubt; other error kinds keep the plain text.
  if (status != nullptr && is_change_left_in_doubt(*status)) {
    text += may_have_applied(AskedServer::Ledger);
  }
  return cli_fail(std::move(text));
}

}  // namespace qel::cli
