/*
 * Runs each `get` subcommand: `run` visits the parsed variant and calls the `get` overload for the
 * active alternative. Each overload takes one client or key source from the Context, makes one
 * request and prints the answer on standard output. Ledger records are printed by print_answer.
 * Roles and role bindings are first converted to their document records by print_document.
 * Transfers are handed to get_transfer. Client errors are wrapped into a CliError unchanged, while
 * print errors keep only their message through cli_fail.
 */
#include "qel_cli/src/commands/get/get.h"

#include "directory/api.pb.h"
#include "protos/src/service_stubs.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "qel_cli/src/collections/roles.h"
#include "qel_cli/src/commands/directory_client.h"
#include "qel_cli/src/commands/get/get_transfer.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/http/image_client.h"
#include "sdk/src/qel_core_client.h"
#include "codecs/src/base64.h"
#include "sdk/src/types/wire_debug.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {
namespace {

// Prints a record the ledger client answered, or passes its error up unchanged.
template <class T>
CliResult<void> print_answer(Result<T> answer, Format format) {
  // The client's error is moved into the CliError whole, so the caller still sees its kind and not
  // just a text.
  if (!answer) return tl::unexpected(CliError(std::move(answer.error())));
  // A print failure is reduced to its message text, unlike a ledger failure.
  if (auto printed = print(*answer, format); !printed) return cli_fail(printed.error().message());
  return {};
}

// Converts a domain record into its printable document record and prints that.
template <class Printable, class T>
CliResult<void> print_document(Result<T> answer, Format format) {
  if (!answer) return tl::unexpected(CliError(std::move(answer.error())));
  // try_from consumes the ledger record. A record that cannot become a document fails the command
  // the same way a ledger error does.
  auto printable = Printable::try_from(std::move(*answer));
  if (!printable) return tl::unexpected(CliError(std::move(printable.error())));
  if (auto printed = print(*printable, format); !printed) {
    return cli_fail(printed.error().message());
  }
  return {};
}

CliResult<void> get(const GetAccount& cmd, Context& context) {
  // An account is looked up by its AccountId as is. The other store items pass their ResourceId as
  // a byte vector through to_vec.
  return print_answer(context.ledger_client().get_account(cmd.id), cmd.format);
}

CliResult<void> get(const GetAccountMetadata& cmd, Context& context) {
  return print_answer(context.ledger_client().get_account_metadata(cmd.id.to_vec()), cmd.format);
}

CliResult<void> get(const GetAccountSet& cmd, Context& context) {
  return print_answer(context.ledger_client().get_account_set(cmd.id.to_vec()), cmd.format);
}

CliResult<void> get(const GetAction& cmd, Context& context) {
  return print_answer(context.ledger_client().get_action(cmd.id), cmd.format);
}

CliResult<void> get(const GetBank& cmd, Context& context) {
  return print_answer(context.ledger_client().get_bank(cmd.id.to_vec()), cmd.format);
}

CliResult<void> get(const GetRole& cmd, Context& context) {
  // Roles are printed in their document form rather than as the ledger's own record.
  return print_document<collections::roles::Role>(
      context.ledger_client().get_role(cmd.id.to_vec()), cmd.format);
}

CliResult<void> get(const GetRoleBinding& cmd, Context& context) {
  return print_document<collections::role_bindings::RoleBinding>(
      context.ledger_client().get_role_binding(cmd.id.to_vec()), cmd.format);
}

CliResult<void> get(const GetBlockHeight&, Context& context) {
  auto height = context.ledger_client().get_block_height();
  if (!height) return tl::unexpected(CliError(std::move(height.error())));
  // The height is printed as bare decimal text on its own line; this subcommand has no format
  // option.
  return print_line(std::to_string(*height));
}

CliResult<void> get(const GetOfflineKey&, Context& context) {
  auto key = context.ledger_client().get_offline_key();
  if (!key) return tl::unexpected(CliError(std::move(key.error())));
  // The offline key bytes are printed as base64 on one line.
  return print_line(encode_base64(*key));
}

CliResult<void> get(const GetDirectoryEntry& cmd, Context& context) {
  auto client = context.directory_client();
  // The directory client's failure is already a CliError, so it is passed up without wrapping.
  if (!client) return tl::unexpected(std::move(client.error()));
  directory::GetObjectUrlRequest request;
  request.set_object_id(cmd.object_id);
  auto answer = client->get_object_url(request);
  // directory_call_error turns the failed call into the CliError the command returns.
  if (!answer) return tl::unexpected(directory_call_error(answer.error()));
  return print_line(debug_pretty(*answer));
}

CliResult<void> get(const GetImage& cmd, Context& context) {
  auto images = image_client(context);
  if (!images) return tl::unexpected(std::move(images.error()));
  // The store's own failure text says nothing more to the operator than this, except that the
  // image is larger than what is read, or that the name was refused before anything was sent.
  auto bytes = images->get_image(cmd.name);
  if (!bytes) {
    const auto* http = bytes.error().get_if<HttpError>();
    // Only a size-bound or refused-request HTTP error keeps its own text. Every other failure,
    // HTTP or not, becomes "image not found".
    if (http != nullptr && (http->size_bound || http->is_invalid_request)) {
      return tl::unexpected(CliError(std::move(bytes.error())));
    }
    return cli_fail("image not found");
  }
  // An empty body counts as a missing image: a notice goes to standard error, nothing goes to
  // standard output, and the command still succeeds.
  if (bytes->empty()) {
    write_stderr("Image " + cmd.name + " not found\n");
    return {};
  }
  return print_line(encode_base64(*bytes));
}

CliResult<void> get(const GetKeyPair& cmd, Context& context) {
  auto key = context.raw_key();
  if (!key) return tl::unexpected(std::move(key.error()));
  // raw_key is the run's signing key, printed in the chosen binary format.
  return print_bytes(cmd.format, *key, {BinFormat::Uuid});
}

CliResult<void> get(const GetPublicKey& cmd, Context& context) {
  auto signer = context.signer();
  if (!signer) return tl::unexpected(std::move(signer.error()));
  // Only the public half of the signer is printed, never the private key.
  return print_bytes(cmd.format, signer->public_key(), {BinFormat::Uuid});
}

CliResult<void> get(const GetTransfer& cmd, Context& context) {
  // Both lookups and the choice of view for a transfer live in get_transfer.
  return get_transfer(cmd, context);
}

}  // namespace

ChoiceReader<Get> declare_command_line(Tag<Get>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Get>(app, scope);
}

CliResult<void> run(const Get& cmd, Context& context) {
  // The overload is chosen at compile time from the active alternative. An alternative added to
  // Get without a matching get overload does not compile.
  return std::visit([&](const auto& subcommand) { return get(subcommand, context); }, cmd);
}

}  // namespace qel::cli
