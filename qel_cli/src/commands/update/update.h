#pragma once

// The `update` family: ten subcommands that change what the ledger keeps, in part.
//
//   qel update account-metadata ID --name Carol        a partial document update
//   qel update role-rules ID --file rules.yaml          the rule list of a role, whole
//   qel update role-binding-subjects add ID --subject K  the subjects of a role binding
//   qel update account ID --freeze true                 ledger-account settings
//   qel update transfer -i 42 --state accept            a commit of a pending transfer
//
// The document updates (account-metadata, account-set, bank, role, role-metadata,
// role-binding) share store_update; each record keeps its options in its own header.

#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/commands/update/account_sets.h"
#include "qel_cli/src/commands/update/accounts.h"
#include "qel_cli/src/commands/update/banks.h"
#include "qel_cli/src/commands/update/ledger_accounts.h"
#include "qel_cli/src/commands/update/role_binding_subjects.h"
#include "qel_cli/src/commands/update/role_bindings.h"
#include "qel_cli/src/commands/update/roles.h"
#include "qel_cli/src/commands/update/transfer.h"
#include "sdk/document.pb.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// The parsed `update` command, in the order of help.
using Update = std::variant<UpdateLedgerAccountArgs, UpdateAccountArgs, UpdateAccountSetArgs,
                            UpdateBankArgs, UpdateRoleArgs, UpdateRoleMetadataArgs,
                            UpdateRoleRulesArgs, UpdateRoleBindingArgs,
                            UpdateRoleBindingSubjects, UpdateTransferArgs>;
constexpr auto describe(Tag<Update>) {
  return variant_choice<Update>(
      "Update", newtype_alt<UpdateLedgerAccountArgs>("account", "Account"),
      newtype_alt<UpdateAccountArgs>("accountMetadata", "AccountMetadata"),
      newtype_alt<UpdateAccountSetArgs>("accountSet", "AccountSet"),
      newtype_alt<UpdateBankArgs>("bank", "Bank"), newtype_alt<UpdateRoleArgs>("role", "Role"),
      newtype_alt<UpdateRoleMetadataArgs>("roleMetadata", "RoleMetadata"),
      newtype_alt<UpdateRoleRulesArgs>("roleRules", "RoleRules"),
      newtype_alt<UpdateRoleBindingArgs>("roleBinding", "RoleBinding"),
      newtype_alt<UpdateRoleBindingSubjects>("roleBindingSubjects", "RoleBindingSubjects"),
      newtype_alt<UpdateTransferArgs>("transfer", "Transfer"));
}

// Declares the subcommands of `update` on its command; compiled with the family.
ChoiceReader<Update> declare_command_line(Tag<Update>, CLI::App& app, GrammarScope& scope);

// Runs one `update` command; each subcommand's error comes back unchanged.
CliResult<void> run(const Update& cmd, Context& context);

// The one document operation of an update in a migration file, unsent: the six document
// updates give theirs (update_operation); account, role-rules, role-binding-subjects and
// transfer fail with "Not supported".
CliResult<sdk::Operation> document_operation(Update cmd, Context& context);

}  // namespace qel::cli
