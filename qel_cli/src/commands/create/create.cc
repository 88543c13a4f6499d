/*
 * Declares the create family's subcommands and runs the parsed one. run builds one ContextRun over
 * the context and visits the Create variant, sending each alternative to its handler.
 * Directory-entry alone is given the context itself, and the four plain document records share the
 * local store helper.
 */
#include "qel_cli/src/commands/create/create.h"

#include "qel_cli/src/commands/create/collection_create.h"
#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/create/image_create.h"
#include "qel_cli/src/commands/create/ledger_account_create.h"
#include "qel_cli/src/commands/create/local_create.h"
#include "qel_cli/src/commands/create/lock_create.h"
#include "qel_cli/src/commands/create/offline_token_create.h"
#include "qel_cli/src/commands/create/store_create.h"
#include "qel_cli/src/commands/create/transfer_create.h"
#include "qel_cli/src/commands/overloaded.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/context/context.h"

namespace qel::cli {
namespace {

// A document subcommand: an existing document is a note, not a failure.
template <class Args>
CliResult<void> store(const Args& args, CreateRun& run) {
  // quiet is false for every record here; the stored value is dropped and only a failure reaches
  // the caller.
  auto stored = store_create(args, run, /*quiet=*/false);
  if (!stored) return tl::unexpected(std::move(stored.error()));
  return {};
}

}  // namespace

ChoiceReader<Create> declare_command_line(Tag<Create>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Create>(app, scope);
}

// std::visit needs an overload for every alternative of Create, so a subcommand added to the
// variant without a handler here fails to compile.
CliResult<void> run(const Create& cmd, Context& context) {
  // The run only refers to context, which outlives it for the whole call; handlers reach the
  // ledger client through it, and the client is built on first use.
  ContextRun run(context);
  // The dispatch table: one handler per subcommand.
  return std::visit(
      Overloaded{
          [&](const CreateLedgerAccountArgs& a) { return create_ledger_account(a, run); },
          [&](const CreateAccountMetadataArgs& a) { return store(a, run); },
          [&](const CreateAccountSetArgs& a) { return store(a, run); },
          [&](const CreateBankArgs& a) { return create_bank(a, run); },
          [&](const CreateCollectionMetadata& a) { return create_collection(a, run); },
          [&](const CreateDirectoryEntry& a) { return create_directory_entry(a, context); },
          [&](const CreateImage& a) { return create_image(a, run); },
          [&](const CreateKeyPair& a) { return create_key_pair(a, run); },
          [&](const CreateOfflineToken& a) { return create_offline_token(a, run); },
          [&](const CreateRoleArgs& a) { return store(a, run); },
          [&](const CreateRoleBindingArgs& a) { return store(a, run); },
          [&](const CreateTransferArgs& a) { return create_transfer(a, run); },
          [&](const CreateLockArgs& a) { return create_lock(a, run); },
          [&](const ReleaseLockArgs& a) { return release_lock(a, run); },
          [&](const RedeemLocksForCycleArgs& a) { return redeem_locks_for_cycle(a, run); },
          [&](const CreateUuid& a) { return generate_uuid(a, run); },
      },
      cmd);
}

}  // namespace qel::cli
