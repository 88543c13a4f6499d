#include "qel_cli/src/commands/create/ledger_account_create.h"

#include <optional>
#include <utility>

#include "qel_cli/src/commands/create/account_plan.h"
#include "qel_cli/src/commands/create/store_create.h"
#include "sdk/src/qel_core_client/transaction_functions.h"
#include "codecs/src/uuid.h"

namespace qel::cli {
namespace {

// The account to describe: the one named by `id` when the ledger knows it, else a new one.
struct AccountInPlay {
  AccountId id;
  bool created = false;
};

CliResult<AccountInPlay> existing_or_new_account(const CreateLedgerAccountArgs& args,
                                                 CreateRun& run) {
  if (args.id) {
    // Any failed lookup (unknown account, transport) just means: create one.
    if (run.ledger_client().get_account(*args.id)) {
      run.note("ledger account " + args.id->to_string() + " exists already\n");
      return AccountInPlay{*args.id, false};
    }
  }
  auto plan = build_account(args, run.context_id());
  if (!plan) return tl::unexpected(std::move(plan.error()));
  auto created = create_account(run.ledger_client(), std::move(*plan));
  if (!created) return tl::unexpected(CliError(std::move(created.error())));
  return AccountInPlay{created->account_id, true};
}

}  // namespace

CliResult<void> create_ledger_account(const CreateLedgerAccountArgs& args, CreateRun& run) {
  auto account = existing_or_new_account(args, run);
  if (!account) return tl::unexpected(std::move(account.error()));
  if (!args.has_metadata()) {
    if (!account->created) return {};
    run.note("Created ledger account\n");
    return run.print_line(account->id.to_string());
  }
  CreateAccountMetadataArgs metadata = args.to_metadata_args();
  metadata.id = *uuid_from_bytes(account->id.to_bytes());
  metadata.if_not_exists = args.id.has_value();
  auto stored = store_create(std::move(metadata), run, /*quiet=*/true);
  if (!stored) return tl::unexpected(std::move(stored.error()));
  if (*stored) {
    run.note("Created account and account-metadata resource:\n");
    return run.print_line(account->id.to_string());
  }
  // The document existed already (its note is printed). A new account's id is still given: the
  // ledger chose it, and a script would otherwise lose the account it just made.
  if (account->created) return run.print_line(account->id.to_string());
  return {};
}

}  // namespace qel::cli
