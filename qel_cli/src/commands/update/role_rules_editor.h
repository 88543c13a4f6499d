#pragma once

// The editor mode of `update role-rules`: the role's current rules as commented YAML, edited
// in the user's editor until they read and check, or the user aborts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/rule_args.h"
#include "sdk/rbac.pb.h"
#include "codecs/src/uuid.h"

namespace qel::cli {

class CreateRun;

// The rule records of stored wire rules, in order. Fails with "Instance key is not a bytes
// value", "Failed to convert instance key to UUID: {reason}. Use --file mode for non-UUID
// instance keys." or "failed to parse Ty: unknown enumeration value {n}".
CliResult<std::vector<collections::roles::RuleArgs>> convert_rules_to_args(
    const std::vector<sdk::Rule>& rules);

// The editor text: the 747-byte comment header, then the rules as a YAML list.
std::string create_yaml_with_comments(const std::vector<collections::roles::RuleArgs>& rules);

// What the editing loop talks to: the editor, the answer to its question, its reports.
struct RoleRulesEditorIo {
  // The text as the user saved it, or the launcher's failure.
  std::function<CliResult<std::string>(std::string_view)> edit;
  // One answer line; none at the end of the input.
  std::function<CliResult<std::optional<std::string>>()> read_answer;
  // A report or the question, exactly as given, on standard error.
  std::function<void(std::string_view)> report;
};

// The user's editor, standard input and standard error.
RoleRulesEditorIo process_editor_io();

// Fetches the role, shows its rules in the editor and loops until the edited text reads as a
// rule list that passes validate_rules (the wire rules), or ends with "Aborted by user".
CliResult<std::vector<sdk::Rule>> edit_rules_interactively(const Uuid& id, CreateRun& run,
                                                           RoleRulesEditorIo& io);

}  // namespace qel::cli
