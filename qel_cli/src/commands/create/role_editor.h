#pragma once

// Creating a role in the user's editor: a commented YAML template is opened, read back as a
// RoleTemplate and its rules checked; a text that does not read or check is offered for editing
// again, until it is accepted or the user gives up.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/rule_args.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

// The text the editor first shows: comments explaining the fields, then a rule list whose one
// rule has an empty collection (so the template as shown never passes the rule check).
extern const std::string_view k_role_template;

// What the user saved: any key may be left out but `rules` (`labels` too, since the template
// has none).
struct RoleTemplate {
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::string> owner{};  // standard base64
  std::vector<collections::roles::RuleArgs> rules{};
  std::optional<bool> immutable{};
  std::map<std::string, std::string> labels{};
};

constexpr auto describe(Tag<RoleTemplate>) {
  using T = RoleTemplate;
  return record("RoleTemplate", field("name", &T::name), field("description", &T::description),
                field("owner", &T::owner), field("rules", &T::rules),
                field("immutable", &T::immutable), defaulted(field("labels", &T::labels)));
}

// Reads a saved text: a YAML mapping with the keys above; others are ignored. Fails with the
// YAML reader's message.
TextResult<RoleTemplate> read_role_template(std::string_view text);

// What the editing loop does outside itself: edit a text, write to standard error, and read
// one answer line (none at the end of input).
struct RoleEditorIo {
  std::function<CliResult<std::string>(std::string_view)> edit;
  std::function<void(std::string_view)> note;
  std::function<CliResult<std::optional<std::string>>()> read_line;

  // The user's editor on a ".tmp" file, standard error and standard input.
  static RoleEditorIo standard();
};

// Edits the template until its text reads as a RoleTemplate whose rules pass validate_rules.
// A parse or check failure prints "Parse error: {m}" or "Validation error: {m}", then "\n[E]dit
// again or [A]bort? \n"; the answer e or edit (any case, trimmed) edits the text saved last
// again, anything else ends with "Aborted by user". An editor that fails ends with "Failed to
// open editor: {m}"; an unreadable answer with its read error.
CliResult<RoleTemplate> edit_role_interactively(RoleEditorIo& io);

}  // namespace qel::cli
