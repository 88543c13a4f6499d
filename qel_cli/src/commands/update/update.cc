/*
 * Wires up the `update` command family. It declares the subcommands on the command line, sends a
 * parsed command to one handler per alternative, and turns the alternatives that can be built from
 * their arguments into an unsent document operation. Running needs the context, but building an
 * operation does not use it.
 */
#include "qel_cli/src/commands/update/update.h"

#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/overloaded.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/commands/update/store_update.h"
#include "qel_cli/src/context/context.h"

namespace qel::cli {

ChoiceReader<Update> declare_command_line(Tag<Update>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Update>(app, scope);
}

CliResult<void> run(const Update& cmd, Context& context) {
  // A single run object over the context is lent to whichever handler the visit picks.
  ContextRun run(context);
  // The dispatch table: one handler per subcommand.
  return std::visit(
      Overloaded{
          [&](const UpdateLedgerAccountArgs& a) { return update_ledger_account(a, run); },
          [&](const UpdateAccountArgs& a) { return store_update(a, run); },
          [&](const UpdateAccountSetArgs& a) { return store_update(a, run); },
          [&](const UpdateBankArgs& a) { return store_update(a, run); },
          [&](const UpdateRoleArgs& a) { return store_update(a, run); },
          [&](const UpdateRoleMetadataArgs& a) { return store_update(a, run); },
          [&](const UpdateRoleRulesArgs& a) { return update_role_rules(a, run); },
          [&](const UpdateRoleBindingArgs& a) { return store_update(a, run); },
          [&](const UpdateRoleBindingSubjects& a) {
            // This alternative wraps its arguments, so the handler gets the inner `cmd` and not
            // the record itself.
            return update_role_binding_subjects(a.cmd, run);
          },
          [&](const UpdateTransferArgs& a) { return update_transfer(a, run); },
      },
      cmd);
}

CliResult<sdk::Operation> document_operation(Update cmd, Context&) {
  return std::visit(
      [](auto& args) -> CliResult<sdk::Operation> {
        // The choice is made at compile time for each alternative. Types meeting BuildFromArgs go
        // to update_operation and every other alternative fails, so adding a buildable type to
        // Update needs no change here.
        if constexpr (BuildFromArgs<std::decay_t<decltype(args)>>) {
          return update_operation(std::move(args));
        } else {
          return cli_fail("Not supported");
        }
      },
      cmd);
}

}  // namespace qel::cli
