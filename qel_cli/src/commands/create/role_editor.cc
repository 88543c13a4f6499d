/*
 * Runs the interactive role editor. The commented template is handed to an edit callback, and the
 * saved text is read as YAML into a RoleTemplate whose rules are then validated. On a failure the
 * user is asked whether to edit again. RoleEditorIo carries the three side effects as callbacks,
 * so the loop can be driven without a terminal; standard() binds them to the real editor, standard
 * error and standard input.
 */
#include "qel_cli/src/commands/create/role_editor.h"

#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/collections/rule_validation.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/editor.h"
#include "qel_cli/src/utils/stdin_line.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/unicode_space.h"

namespace qel::cli {

const std::string_view k_role_template =
    "# Role Configuration\n"
    "# \n"
    "# Metadata Fields (all optional if provided via CLI):\n"
    "#   name: Role name\n"
    "#   description: Role description (max 100 characters)\n"
    "#   owner: Owner's public key in base64 format\n"
    "# \n"
    "# Rules (required):\n"
    "#   Each rule defines permissions for a collection.\n"
    "#   Fields:\n"
    "#     collection: Collection name (e.g., 'roles', 'account-metadata', 'ledger-accounts')\n"
    "#     permissions: List of 'Verb' or 'Verb:action' tokens.\n"
    "#       Verbs: Read, Create, Update, Delete, Transact, Initiate, Commit, Grant, Revoke.\n"
    "#       Action qualifier (e.g. 'Update:set_issuance_limit') narrows a permission to a specific operation.\n"
    "#       Grant and Revoke do not accept action qualifiers.\n"
    "#       Note: Transact, Initiate, and Commit only apply to 'ledger-accounts' (aka 'account').\n"
    "#     effect: (Optional) 'Allow' (default) or 'Deny'. A Deny rule withholds the listed permissions.\n"
    "#     when: (Optional) RXL expression that further restricts when this rule applies.\n"
    "#     types: (Optional) Type annotations for variables referenced in 'when'.\n"
    "#     instances: (Optional) List of specific UUIDs to restrict access to\n"
    "# \n"
    "# Example:\n"
    "# name: example-role\n"
    "# description: A role for managing accounts\n"
    "# rules:\n"
    "#   - collection: account-metadata\n"
    "#     permissions:\n"
    "#       - Read\n"
    "#       - Update\n"
    "#     instances:\n"
    "#       - <ID>\n"
    "#   - collection: ledger-accounts\n"
    "#     permissions:\n"
    "#       - Read\n"
    "#       - Update:set_issuance_limit\n"
    "#     instances:\n"
    "#       - <ID>\n"
    "# \n"
    "\n"
    "# Uncomment and fill in metadata fields if not provided via CLI:\n"
    "# name: \"\"\n"
    "# description: \"\"\n"
    "# owner: \"\"\n"
    "\n"
    "rules:\n"
    "  - collection: \"\"\n"
    "    permissions: []\n";

TextResult<RoleTemplate> read_role_template(std::string_view text) {
  // Two stages: the YAML parse's error passes through as it is, while the field reader's error
  // keeps only its message.
  auto root = collections::roles::parse_rule_yaml(text);
  if (!root) return tl::unexpected(std::move(root.error()));
  auto read = read_value<RoleTemplate>(*root, collections::roles::rule_list_yaml_rules());
  if (!read) return text_error(std::move(read.error().message));
  return std::move(*read);
}

RoleEditorIo RoleEditorIo::standard() {
  // The three callables fill edit, note and read_line in that declaration order.
  return {[](std::string_view text) { return edit_in_editor(text); }, write_stderr,
          read_stdin_line};
}

namespace {

bool is_edit_again(std::string_view answer) {
  // Trims Unicode space, then lowercases ASCII letters only, so " EDIT " is accepted but "ed" is
  // not.
  std::string lower(trim_unicode_space(answer));
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower == "e" || lower == "edit";
}

}  // namespace

CliResult<RoleTemplate> edit_role_interactively(RoleEditorIo& io) {
  std::string current(k_role_template);
  // Each pass waits for the user; only the user ends the loop.
  while (true) {
    // An editor failure ends the run at once, without the edit-again question.
    auto saved = io.edit(current);
    if (!saved) return cli_fail("Failed to open editor: " + saved.error().to_string());
    auto read = read_role_template(*saved);
    if (!read) {
      io.note("Parse error: " + read.error().message + "\n");
    } else if (auto checked = collections::validate_rules(read->rules); !checked) {
      io.note("Validation error: " + checked.error().message + "\n");
    } else {
      return std::move(*read);
    }
    io.note("\n[E]dit again or [A]bort? \n");
    auto answer = io.read_line();
    if (!answer) return tl::unexpected(std::move(answer.error()));
    // End of input (no line) aborts just like any answer other than e or edit.
    if (!*answer || !is_edit_again(**answer)) return cli_fail("Aborted by user");
    // The next pass reopens the text the user saved, not the template, so their edits are kept for
    // correction.
    current = std::move(*saved);
  }
}

}  // namespace qel::cli
