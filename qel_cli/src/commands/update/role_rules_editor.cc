/*
 * Backs the editor mode of `update role-rules`. The role's stored rules are fetched and converted
 * from wire form into rule records, with convert_rule refusing types and instance keys it cannot
 * show. They are rendered as YAML after a fixed comment header and handed to the editor. The saved
 * text is then parsed and validated; on any error the problem is reported along with a question,
 * and the answer decides between another round, which starts from the user's own text, and an
 * abort. All editor and terminal access goes through RoleRulesEditorIo, so the loop runs against
 * whatever callbacks it is given.
 */
#include "qel_cli/src/commands/update/role_rules_editor.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/collections/rule_validation.h"
#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/update/roles.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/editor.h"
#include "qel_cli/src/utils/stdin_line.h"
#include "sdk/src/qel_core_client.h"

namespace qel::cli {
namespace {

using collections::roles::RuleArgs;

constexpr std::string_view k_header =
    "# Role Rules Configuration\n"
    "# \n"
    "# Each rule defines permissions for a collection.\n"
    "# \n"
    "# Fields:\n"
    "#   collection: The collection name (e.g., 'roles', 'account-metadata')\n"
    "#   permissions: List of 'Verb' or 'Verb:action' tokens (e.g. 'Read', "
    "'Update:set_issuance_limit').\n"
    "#       Verbs: Read, Create, Update, Delete, Transact, Initiate, Commit, Grant, Revoke.\n"
    "#   effect: (Optional) 'Allow' (default) or 'Deny'.\n"
    "#   when: (Optional) RXL expression that further restricts when this rule applies.\n"
    "#   types: (Optional) Type annotations for variables referenced in 'when'.\n"
    "#   instances: (Optional) List of specific UUIDs to restrict access to\n"
    "# \n"
    "# Example:\n"
    "# - collection: roles\n"
    "#   permissions:\n"
    "#     - Read\n"
    "#     - Update\n"
    "#   instances:\n"
    "#     - <ID>\n"
    "# \n"
    "\n";

// Builds one record from one wire rule; the first bad type number or instance key fails the whole
// rule.
CliResult<RuleArgs> convert_rule(const sdk::Rule& wire) {
  RuleArgs rule;
  rule.collection = wire.collection();
  rule.permissions.assign(wire.permissions().begin(), wire.permissions().end());
  // An effect of 1 reads as Deny; every other number, unknown ones included, reads as Allow.
  rule.effect = wire.effect() == 1 ? collections::roles::Effect::Deny : collections::roles::Effect::Allow;
  if (wire.has_when()) rule.when = wire.when();
  // types and instances are left absent, not empty, when the wire rule has none.
  if (!wire.types().empty()) {
    rule.types.emplace();
    for (const auto& [name, number] : wire.types()) {
      // Numbers outside 0 to 11 are refused before the cast, so no out-of-range Rule_Ty is ever
      // built.
      if (number < 0 || number > 11) {
        return cli_fail("failed to parse Ty: unknown enumeration value " + std::to_string(number));
      }
      rule.types->emplace_back(name, static_cast<sdk::Rule_Ty>(number));
    }
  }
  if (!wire.instance_keys().empty()) {
    rule.instances.emplace();
    for (const auto& key : wire.instance_keys()) {
      // Only bytes keys that decode as UUIDs can be shown; any other key ends editor mode, and the
      // message points the user to --file.
      if (!key.has_bytes_value()) return cli_fail("Instance key is not a bytes value");
      auto uuid = uuid_from_bytes(key.bytes_value());
      if (!uuid) {
        return cli_fail("Failed to convert instance key to UUID: " + uuid.error().message +
                        ". Use --file mode for non-UUID instance keys.");
      }
      rule.instances->push_back(*uuid);
    }
  }
  return rule;
}

// Trims the six whitespace characters from both ends and lowercases the rest, so " Edit" plus a
// newline matches while "ed" does not; an all-blank answer counts as no.
bool is_edit_answer(std::string answer) {
  const auto first = answer.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return false;
  // find_last_not_of cannot return npos here, because the earlier check proved a non-blank
  // character exists.
  answer = answer.substr(first, answer.find_last_not_of(" \t\r\n\v\f") - first + 1);
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return answer == "e" || answer == "edit";
}

}  // namespace

// Keeps the order of the input and stops at the first failing rule, so a partial list is never
// returned.
CliResult<std::vector<RuleArgs>> convert_rules_to_args(const std::vector<sdk::Rule>& rules) {
  std::vector<RuleArgs> out;
  out.reserve(rules.size());
  for (const sdk::Rule& wire : rules) {
    auto rule = convert_rule(wire);
    if (!rule) return tl::unexpected(std::move(rule.error()));
    out.push_back(std::move(*rule));
  }
  return out;
}

std::string create_yaml_with_comments(const std::vector<RuleArgs>& rules) {
  return std::string(k_header) + collections::roles::rules_to_yaml(rules) + "\n";
}

RoleRulesEditorIo process_editor_io() {
  return RoleRulesEditorIo{
      [](std::string_view text) { return edit_in_editor(text, TempFileNaming{"qel-rules-", ".tmp"}); },
      [] { return read_stdin_line(); },
      [](std::string_view text) { write_stderr(text); },
  };
}

CliResult<std::vector<sdk::Rule>> edit_rules_interactively(const Uuid& id, CreateRun& run,
                                                           RoleRulesEditorIo& io) {
  const QelCoreClient& client = run.ledger_client();
  // get_role takes the id as its raw bytes in a string.
  auto role = client.get_role(std::string(id.begin(), id.end()));
  if (!role) return tl::unexpected(CliError(std::move(role.error())));
  auto current = convert_rules_to_args(role->rules);
  if (!current) return tl::unexpected(std::move(current.error()));
  std::string text = create_yaml_with_comments(*current);
  // No limit on the rounds: each one waits for the user, who may abort at every question.
  for (;;) {
    auto edited = io.edit(text);
    // A launcher failure ends the command at once, without asking the question.
    if (!edited) return cli_fail("Failed to open editor: " + edited.error().to_string());
    auto rules = collections::roles::rules_from_yaml(*edited);
    if (!rules) {
      io.report("Parse error: " + rules.error().message + "\n");
    } else if (auto checked = collections::validate_rules(*rules); !checked) {
      io.report("Validation error: " + checked.error().message + "\n");
    } else {
      // Success returns the wire rules built from the checked records; nothing is sent from here.
      return collections::roles::to_wire_rules(*rules);
    }
    io.report("\n[E]dit again or [A]bort? \n");
    auto answer = io.read_answer();
    if (!answer) return tl::unexpected(std::move(answer.error()));
    // End of input (no line at all) aborts, just like any answer other than e or edit.
    if (!*answer || !is_edit_answer(**answer)) return cli_fail("Aborted by user");
    // The next round reopens the editor on the user's text rather than the stored rules, so the
    // edits are kept for correction.
    text = std::move(*edited);
  }
}

}  // namespace qel::cli
