/*
 * Stores one built document by putting its insert operation alone in a document transaction under
 * the run's context id. The ledger's ALREADY_EXISTS refusal becomes a note rather than a failure.
 * is_already_exists tells that refusal apart from any other error returned by the send. On success
 * the collection is noted and the id printed unless `quiet`.
 */
#include "qel_cli/src/commands/create/store_create.h"

#include "qel_cli/src/collections/pretty_id.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel::cli {

bool is_already_exists(const QelError& error) {
  const auto* refusal = error.get_if<sdk::transaction::TransactionError>();
  return refusal != nullptr &&
         refusal->code() == sdk::transaction::TransactionError::ALREADY_EXISTS;
}

CliResult<std::optional<std::string>> store_document(DocumentToStore document, CreateRun& run,
                                                     bool quiet) {
  QelCoreClient& client = run.ledger_client();
  DocumentBuilder builder;
  builder.insert_operation(std::move(document.insert));
  auto sent = documents(client, Ctx<DocumentBuilder>{std::move(builder), run.context_id()});
  if (!sent) {
    if (!is_already_exists(sent.error())) return tl::unexpected(CliError(std::move(sent.error())));
    if (document.exists_notice) {
      run.note(*document.exists_notice);
    } else {
      // The ledger's own words exactly as sent, untrimmed.
      const auto& message = sent.error().get_if<sdk::transaction::TransactionError>()->message();
      // An empty ledger message falls back to the fixed text, and either way the note ends with a
      // newline.
      run.note((message.empty() ? std::string("item exists already") : message) + "\n");
    }
    // An empty optional tells the caller that nothing was created, which is distinct from the
    // error path.
    return std::optional<std::string>();
  }
  if (!quiet) {
    run.note("Created " + std::string(protos::display_name(document.collection)) + " resource:\n");
    // A failed print becomes the result even though the document is already stored.
    auto printed = run.print_line(collections::PrettyId::from_bytes(document.id).to_string());
    if (!printed) return tl::unexpected(std::move(printed.error()));
  }
  return std::optional<std::string>(std::move(document.id));
}

}  // namespace qel::cli
