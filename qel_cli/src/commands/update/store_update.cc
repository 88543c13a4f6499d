/*
 * Defines the owner helper shared by document updates and the sender that wraps one update
 * operation in a document transaction. apply_owner is instantiated for account metadata, account
 * sets, banks, roles and role bindings only. send_document_update asks for the ledger client only
 * after the given check, so an empty update prints a warning and needs no connection.
 */
#include "qel_cli/src/commands/update/store_update.h"

#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/qel_core_client/transaction_functions.h"
#include "codecs/src/base64.h"

namespace qel::cli {

template <protos::Pack T>
CliResult<void> apply_owner(const std::optional<std::string>& owner, DocumentUpdate<T>& update) {
  if (!owner) return {};
  // The owner is standard base64 text; a decoding failure passes the decoder's error through
  // unchanged.
  auto bytes = decode_base64(*owner);
  if (!bytes) return tl::unexpected(CliError(std::move(bytes.error())));
  update.owner(std::move(*bytes));
  return {};
}

template CliResult<void> apply_owner(const std::optional<std::string>&,
                                     DocumentUpdate<sdk::model::AccountMetadata>&);
template CliResult<void> apply_owner(const std::optional<std::string>&,
                                     DocumentUpdate<sdk::model::AccountSet>&);
template CliResult<void> apply_owner(const std::optional<std::string>&,
                                     DocumentUpdate<sdk::model::Bank>&);
template CliResult<void> apply_owner(const std::optional<std::string>&, DocumentUpdate<sdk::Role>&);
template CliResult<void> apply_owner(const std::optional<std::string>&,
                                     DocumentUpdate<sdk::RoleBinding>&);

CliResult<void> send_document_update(sdk::Operation operation, bool given, CreateRun& run) {
  // An empty mask may read as "replace the whole document": with nothing given nothing is sent.
  if (!given) return run.print_line("warning: no fields specified, nothing was updated");
  QelCoreClient& client = run.ledger_client();
  DocumentBuilder builder;
  // The builder holds just this one operation, so each transaction touches a single document.
  builder.insert_operation(std::move(operation));
  auto sent = documents(client, Ctx<DocumentBuilder>{std::move(builder), run.context_id()});
  if (!sent) return tl::unexpected(CliError(std::move(sent.error())));
  // Printed only after documents reports success.
  return run.print_line("document was successfully updated");
}

}  // namespace qel::cli
