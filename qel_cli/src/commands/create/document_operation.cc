/*
 * Turns a parsed create command into one unsent ledger operation. document_operation visits the
 * command's variant, and overload resolution picks the handler: the constrained template for the
 * four document kinds, the plain overload for collection metadata, and the unconstrained template
 * for every other kind. Only the document kinds read the context's signer. Its public key becomes
 * the default owner before the built document is wrapped as an insert.
 */
#include "qel_cli/src/commands/create/document_operation.h"

#include <string>
#include <type_traits>
#include <utility>

#include "protos/src/insert.h"
#include "protos/src/new_collection.h"
#include "qel_cli/src/commands/create/store_create.h"
#include "qel_cli/src/context/context.h"
#include "sdk/document.pb.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {
namespace {

// The kinds that a migration inserts, once their options can build their document. Banks are
// created on the command line only.
template <class Args>
concept BuildsDocument =
    (std::is_same_v<Args, CreateAccountMetadataArgs> ||
     std::is_same_v<Args, CreateAccountSetArgs> || std::is_same_v<Args, CreateRoleArgs> ||
     std::is_same_v<Args, CreateRoleBindingArgs>)&&requires(Args args, std::string owner) {
  std::move(args).build_from_options(owner);
};

// For the four document kinds both templates match; this one wins because its constraint makes it
// the more specialized of the two.
template <BuildsDocument Args>
CliResult<sdk::Operation> operation_of(Args args, Context& context) {
  auto signer = context.signer();
  if (!signer) return tl::unexpected(std::move(signer.error()));
  auto built =
      built_document(std::move(args).build_from_options(std::string(signer->public_key())));
  if (!built) return tl::unexpected(std::move(built.error()));
  return protos::insert(std::move(*built));
}

CliResult<sdk::Operation> operation_of(CreateCollectionMetadata args, Context&) {
  return protos::new_collection(std::move(args.name), std::move(args.descriptor), {});
}

template <class Args>
CliResult<sdk::Operation> operation_of(Args, Context&) {
  return cli_fail("Not supported");
}

}  // namespace

CliResult<sdk::Operation> document_operation(Create cmd, Context& context) {
  return std::visit([&](auto& args) { return operation_of(std::move(args), context); }, cmd);
}

}  // namespace qel::cli
