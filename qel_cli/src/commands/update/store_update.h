#pragma once

// The partial document update shared by the document subcommands of `update`: the option
// record writes the fields it was given into a `DocumentUpdate` of its document, and the
// update travels as one signed document transaction (or, in a migration, as one operation).
//
// An option record takes part by naming its document and filling the update:
//
//   struct UpdateAccountArgs {
//     using Document = sdk::model::AccountMetadata;
//     Uuid id;
//     ...
//     // True when any option was given.
//     CliResult<bool> build_from_args(DocumentUpdate<Document>& update) &&;
//   };

#include <optional>
#include <string>
#include <utility>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/create/create_run.h"
#include "sdk/document.pb.h"
#include "sdk/src/collections/document_update.h"
#include "codecs/src/uuid.h"

namespace qel::cli {

// An option record of a document update.
template <class Args>
concept BuildFromArgs = requires(Args args, DocumentUpdate<typename Args::Document>& update) {
  { args.id } -> std::convertible_to<Uuid>;
  { std::move(args).build_from_args(update) } -> std::same_as<CliResult<bool>>;
};

// The update of the document with this id: only the id set, an empty mask, merge_repeated false.
template <protos::Pack T>
DocumentUpdate<T> update_for(const Uuid& id) {
  return DocumentUpdate<T>::from_id_bytes(std::string(id.begin(), id.end()));
}

// Sets the owner from its standard base64 text when one is given; text that does not decode
// fails with the decoder's message.
template <protos::Pack T>
CliResult<void> apply_owner(const std::optional<std::string>& owner, DocumentUpdate<T>& update);

// The one operation of the update that `args` builds, for migration files. An update with no
// field given is refused with "no fields specified, nothing was updated", as the command line
// sends nothing for it: an empty mask may replace the whole stored document.
template <BuildFromArgs Args>
CliResult<sdk::Operation> update_operation(Args args) {
  auto update = update_for<typename Args::Document>(args.id);
  auto given = std::move(args).build_from_args(update);
  if (!given) return tl::unexpected(std::move(given.error()));
  if (!*given) return cli_fail("no fields specified, nothing was updated");
  return update.operation();
}

// Sends the operation as one document transaction with the run's context id and prints
// "document was successfully updated". When `given` is false it prints the no-fields warning
// and sends nothing: an update with an empty mask may replace the whole stored document.
CliResult<void> send_document_update(sdk::Operation operation, bool given, CreateRun& run);

// Builds the update from the options and sends it; a refused option sends nothing and never
// asks for the ledger client.
template <BuildFromArgs Args>
CliResult<void> store_update(Args args, CreateRun& run) {
  auto update = update_for<typename Args::Document>(args.id);
  auto given = std::move(args).build_from_args(update);
  if (!given) return tl::unexpected(std::move(given.error()));
  return send_document_update(update.operation(), *given, run);
}

}  // namespace qel::cli
