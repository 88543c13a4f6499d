#pragma once

// The one flow that stores a document built from an option record: build it with the signer's
// key as default owner, insert it in one document transaction, and report its id. A document
// that exists already is a note on the error stream and no failure.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "protos/src/insert.h"
#include "qel_cli/src/commands/create/create_run.h"

namespace qel::cli {

// Whether the ledger refused a transaction because its record exists already.
bool is_already_exists(const QelError& error);

// One document ready to insert, with what the flow reports of it.
struct DocumentToStore {
  sdk::Operation insert;
  std::string id;  // the document's id bytes, copied before it was packed
  protos::Collection collection;
  // The note for an existing document; none: the ledger's message, or "item exists already".
  std::optional<std::string_view> exists_notice;
};

// Sends the insert with the run's context id. Success prints "Created {collection} resource:"
// and the id (a UUID for 16 bytes, else hex) unless `quiet`, and yields the id; ALREADY_EXISTS
// prints the notice and yields nothing; any other error is the failure.
CliResult<std::optional<std::string>> store_document(DocumentToStore document, CreateRun& run,
                                                     bool quiet);

// The note a record kind prints when its document exists; none for the generic one.
template <class Args>
constexpr std::optional<std::string_view> exists_notice_of() {
  if constexpr (requires { Args::k_exists_notice; }) {
    return Args::k_exists_notice;
  } else {
    return std::nullopt;
  }
}

// The document a builder gave: builders that check their options give a CliResult.
template <class Built>
CliResult<Built> built_document(Built document) {
  return document;
}
template <class Document>
CliResult<Document> built_document(CliResult<Document> document) {
  return document;
}

// Builds the record's document with the signer's public key as default owner and stores it.
// Without a signer nothing is built or sent; a builder's refusal is the failure, unchanged.
template <class Args>
CliResult<std::optional<std::string>> store_create(Args args, CreateRun& run, bool quiet) {
  auto default_owner = run.signer_public_key();
  if (!default_owner) return tl::unexpected(std::move(default_owner.error()));
  auto built = built_document(std::move(args).build_from_options(std::move(*default_owner)));
  if (!built) return tl::unexpected(std::move(built.error()));
  auto document = std::move(*built);
  std::string id = document.id();
  using Document = decltype(document);
  return store_document(
      DocumentToStore{protos::insert(std::move(document)), std::move(id),
                      protos::PackTraits<Document>::COLLECTION, exists_notice_of<Args>()},
      run, quiet);
}

}  // namespace qel::cli
