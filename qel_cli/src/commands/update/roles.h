#pragma once

// `update role`, `update role-metadata` and `update role-rules`: chosen fields of one role
// document, and its rules replaced from options, a rules file or the user's editor.
//
//   qel update role ID -r 'rule -c roles -p Read' -n auditors
//   qel update role-rules ID --file rules.yaml

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/rule_args.h"
#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/commands/collection_values.h"
#include "qel_cli/src/commands/command_line.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/collections/document_update.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class CreateRun;

// The long help of `update role --rule`: a warning, then the rule grammar. The grammar alone
// is the long help of `update role-rules --rule`.
inline constexpr std::string_view k_update_role_rule_long_help =
    "IMPORTANT: When updating one or more rules for a role, ALL rules, permissions, and effects "
    "must be entered, even those that don't change. Rules include --collection (-c), "
    "--permissions (-p), --effect (-e, Allow|Deny, default Allow), and optionally --instances "
    "(-i), --when (RXL expression) and --types (type annotations for variables used in --when). "
    "Default collections include ledger-accounts (aka \"account\"), account-metadata, roles and "
    "role-bindings. Each permission is either a verb (Read, Create, Update, Delete, Transact, "
    "Initiate, Commit, Grant, Revoke) or 'Verb:action' (e.g. Update:set_issuance_limit). "
    "Instances take the argument of account-metadata ID in uuid format. An option key has one "
    "argument only. E.g.  *-r 'rule -c roles -p Read -p Update -p Delete'*";
inline constexpr std::string_view k_rule_grammar_long_help =
    k_update_role_rule_long_help.substr(k_update_role_rule_long_help.find("Rules include"));

// The long help of the labels of `update role` and `update role-binding`.
inline constexpr std::string_view k_update_labels_long_help =
    "IMPORTANT: When updating one or more labels for a role, ALL labels and their values must be "
    "entered, even those that don't change.";

// Label pairs as given, key first; absent when no label was given.
using LabelPairs = std::optional<std::vector<std::pair<std::string, std::string>>>;

// Sets the description and the labels of a role or role binding when given: a description of
// more than 100 bytes fails with "Description must be 100 characters or less", labels (a
// repeated key keeps its last value) must pass validate_labels.
template <protos::Pack T>
CliResult<void> apply_description(std::optional<std::string> description,
                                  DocumentUpdate<T>& update);
template <protos::Pack T>
CliResult<void> apply_labels(LabelPairs labels, DocumentUpdate<T>& update);

struct UpdateRoleArgs {
  using Document = sdk::Role;
  Uuid id{};
  std::optional<std::string> name{};
  std::optional<std::string> owner{};  // standard base64
  std::vector<collections::roles::RuleArgs> rule{};  // the whole new list; empty: not given
  std::optional<std::string> description{};
  LabelPairs labels{};

  // Owner, name, rules (checked by validate_rules), description, labels, each when given, then
  // merge_repeated; true when any was given. The first failure ends the build.
  CliResult<bool> build_from_args(DocumentUpdate<Document>& update) &&;
};

constexpr auto describe(Tag<UpdateRoleArgs>) {
  using A = UpdateRoleArgs;
  return record("UpdateRoleArgs", field("id", &A::id), field("name", &A::name),
                field("owner", &A::owner),
                read_with(field("rule", &A::rule), &collections::roles::rule_list_batch_rules),
                field("description", &A::description), field("labels", &A::labels));
}

constexpr auto command_line(Tag<UpdateRoleArgs>) {
  using A = UpdateRoleArgs;
  return command<A>("role", "Update role record")
      .alias("r")
      .args(positional(&A::id, "ID").help("Record id"),
            option(&A::name, "--name").short_name('n').help("Update name field"),
            option(&A::owner, "--owner").short_name('o').help("Update owner field"),
            option(&A::rule, "--rule")
                .short_name('r')
                .help("Set rule")
                .long_help(k_update_role_rule_long_help)
                .required(),
            option(&A::description, "--description")
                .short_name('d')
                .help("Update description field"),
            option(&A::labels, "--labels")
                .short_name('l')
                .help("Update labels (e.g. `-l label_1=value_1 -l label_2=value_2`)")
                .long_help(k_update_labels_long_help));
}

struct UpdateRoleMetadataArgs {
  using Document = sdk::Role;
  Uuid id{};
  std::optional<std::string> name{};
  std::optional<std::string> owner{};  // standard base64
  std::optional<std::string> description{};
  LabelPairs labels{};

  // As UpdateRoleArgs without the rules.
  CliResult<bool> build_from_args(DocumentUpdate<Document>& update) &&;
};

constexpr auto describe(Tag<UpdateRoleMetadataArgs>) {
  using A = UpdateRoleMetadataArgs;
  return record("UpdateRoleMetadataArgs", field("id", &A::id), field("name", &A::name),
                field("owner", &A::owner), field("description", &A::description),
                field("labels", &A::labels));
}

constexpr auto command_line(Tag<UpdateRoleMetadataArgs>) {
  using A = UpdateRoleMetadataArgs;
  return command<A>("role-metadata", "Update role metadata (name, description, owner)")
      .alias("rm")
      .args(positional(&A::id, "ID").help("Record id"),
            option(&A::name, "--name").short_name('n').help("Update name field"),
            option(&A::owner, "--owner").short_name('o').help("Update owner field"),
            option(&A::description, "--description")
                .short_name('d')
                .help("Update description field"),
            option(&A::labels, "--labels").short_name('l').help("Update labels"));
}

// `update role-rules`: the role's whole rule list from exactly one source.
struct UpdateRoleRulesArgs {
  Uuid id{};
  std::vector<collections::roles::RuleArgs> rule{};
  std::optional<std::string> file{};
  bool editor = false;
};

constexpr auto describe(Tag<UpdateRoleRulesArgs>) {
  using A = UpdateRoleRulesArgs;
  return record("UpdateRoleRulesArgs", field("id", &A::id),
                read_with(field("rule", &A::rule), &collections::roles::rule_list_batch_rules),
                field("file", &A::file), field("editor", &A::editor));
}

constexpr auto command_line(Tag<UpdateRoleRulesArgs>) {
  using A = UpdateRoleRulesArgs;
  return command<A>("role-rules", "Update role rules")
      .alias("rr")
      .args(positional(&A::id, "ID").help("Record id or name"),
            option(&A::rule, "--rule")
                .short_name('r')
                .help("Set rules via command line")
                .long_help(k_rule_grammar_long_help)
                .conflicts_with("--file")
                .conflicts_with("--editor"),
            option(&A::file, "--file")
                .short_name('f')
                .help("Provide rule definitions in a file (JSON or YAML)")
                .path()
                .conflicts_with("--rule")
                .conflicts_with("--editor"),
            flag(&A::editor, "--editor")
                .short_name('e')
                .help("Edit rules with default editor")
                .conflicts_with("--rule")
                .conflicts_with("--file"));
}

// Replaces the role's rules with the list from --rule, --file or --editor (tested in that
// order), checked before anything is sent, as one update whose mask is "rules" alone; prints
// "The rules for role {id} have been updated". Fails with "Must provide rules via --rule,
// --file, or --editor" without a source.
CliResult<void> update_role_rules(UpdateRoleRulesArgs args, CreateRun& run);

}  // namespace qel::cli
