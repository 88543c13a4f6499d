/*
 * Runs `update role-rules`. chosen_rules takes the new rule list from the first source present,
 * checking option rules and reading files locally. update_role_rules then writes the list into a
 * Role update that carries only the rules and sends it through the ledger client as one document
 * transaction under the run's context id. When the source fails, nothing is sent.
 */
#include <utility>

#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/collections/rule_validation.h"
#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/update/role_rules_editor.h"
#include "qel_cli/src/commands/update/roles.h"
#include "qel_cli/src/commands/update/store_update.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/qel_core_client/transaction_functions.h"

namespace qel::cli {
namespace {

// The new rule list from the first source given; the ledger is reached only by the editor.
CliResult<std::vector<sdk::Rule>> chosen_rules(UpdateRoleRulesArgs& args, CreateRun& run) {
  // Option rules are checked with validate_rules here; rules from a file are returned exactly as
  // load_rules_from_file produced them.
  if (!args.rule.empty()) {
    if (auto checked = collections::validate_rules(args.rule); !checked) {
      return tl::unexpected(CliError(std::move(checked.error())));
    }
    return collections::roles::to_wire_rules(args.rule);
  }
  if (args.file) {
    auto loaded = collections::roles::load_rules_from_file(*args.file);
    if (!loaded) return tl::unexpected(CliError(std::move(loaded.error())));
    return std::move(*loaded);
  }
  if (args.editor) {
    RoleRulesEditorIo io = process_editor_io();
    // Editor mode fetches the current role and validates inside its own loop.
    return edit_rules_interactively(args.id, run, io);
  }
  // Reached only when no rule, no file and no editor flag were given.
  return cli_fail("Must provide rules via --rule, --file, or --editor");
}

}  // namespace

CliResult<void> update_role_rules(UpdateRoleRulesArgs args, CreateRun& run) {
  auto rules = chosen_rules(args, run);
  if (!rules) return tl::unexpected(std::move(rules.error()));
  // merge_repeated stays false: the sent list replaces the stored one as a whole.
  auto update = update_for<sdk::Role>(args.id);
  update.rules(std::move(*rules));
  QelCoreClient& client = run.ledger_client();
  DocumentBuilder builder;
  builder.update(update);
  auto sent = documents(client, Ctx<DocumentBuilder>{std::move(builder), run.context_id()});
  if (!sent) return tl::unexpected(CliError(std::move(sent.error())));
  return run.print_line("The rules for role " + format_uuid(args.id) + " have been updated");
}

}  // namespace qel::cli
