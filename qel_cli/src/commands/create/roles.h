#pragma once

// The role subcommand's options and the role document they become, from the `--rule` options
// or from a template edited in the user's editor (role_editor.h).
//
//   qel create role -n auditors -r 'rule -c roles -p Read' -l team=audit
//   qel create role --editor

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/rule_args.h"
#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/commands/collection_values.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/document_values.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk {
class Role;
class Rule;
}  // namespace qel::sdk

namespace qel::cli {

struct RoleEditorIo;

struct CreateRoleArgs {
  bool if_not_exists = false;  // carried only: an existing role is a note either way
  std::optional<Uuid> id{};
  std::string name{};
  std::optional<PublicKey> owner{};
  std::vector<collections::roles::RuleArgs> rule{};  // in the order given
  std::optional<std::string> description{};
  bool editor = false;  // take name, rules and the rest from the edited template instead
  bool immutable = false;
  LabelPairs labels{};  // in the order given, repeats kept

  static constexpr std::string_view k_exists_notice =
      "A role with that ID already exist. Use 'update role' to modify an existing role.\n";

  // The role document, with `default_owner` (the signer's key) as its creator and, unless an
  // owner is given, its owner. With `editor` the values come from the edited template (the
  // editing loop runs first); otherwise the rules must pass validate_rules. Then the
  // description (at most 100 bytes) and the labels are checked.
  CliResult<sdk::Role> build_from_options(std::string default_owner) &&;
  // The same, with the editing loop on `io`.
  CliResult<sdk::Role> build_from_options(std::string default_owner, RoleEditorIo& io) &&;
};

constexpr auto describe(Tag<CreateRoleArgs>) {
  using A = CreateRoleArgs;
  return record("CreateRoleArgs", defaulted(field("if_not_exists", &A::if_not_exists)),
                field("id", &A::id), defaulted(field("name", &A::name)),
                field("owner", &A::owner),
                read_with(field("rule", &A::rule), &collections::roles::rule_list_batch_rules),
                field("description", &A::description), defaulted(field("editor", &A::editor)),
                defaulted(field("immutable", &A::immutable)),
                defaulted(field("labels", &A::labels)));
}

constexpr auto command_line(Tag<CreateRoleArgs>) {
  using A = CreateRoleArgs;
  return command<A>("role", "Create a new RBAC role record on the ledger")
      .alias("r")
      .args(flag(&A::if_not_exists, "--if-not-exists")
                .short_name('e')
                .help("Ignore error if item exists"),
            option(&A::id, "--id").short_name('i').help("Set record uuid"),
            option(&A::name, "--name").short_name('n').help("Set name of role").default_value(""),
            option(&A::owner, "--owner").short_name('o').help("Set owner of the role record"),
            option(&A::rule, "--rule")
                .short_name('r')
                .help("Set rule")
                .long_help(
                    "Rules include --collection (-c), --permissions (-p), --effect (-e, "
                    "Allow|Deny, default Allow), and optionally --instances (-i), --when (RXL "
                    "expression) and --types (type annotations for variables used in --when). "
                    "Default collections include ledger-accounts (aka \"account\"), "
                    "account-metadata, roles and role-bindings. Each permission is either a verb "
                    "(Read, Create, Update, Delete, Transact, Initiate, Commit, Grant, Revoke) or "
                    "'Verb:action' (e.g. Update:set_issuance_limit). Grant and Revoke do not "
                    "accept action qualifiers. Instances take the argument of account-metadata "
                    "ID in uuid format. An option key has one argument only. E.g.  *-r 'rule -c "
                    "roles -p Read -p Update -p Delete'* or *-r 'rule -c ledger-accounts -p "
                    "Update:set_issuance_limit -e Allow'*")
                .required_unless("--editor"),
            option(&A::description, "--description").short_name('d'),
            flag(&A::editor, "--editor"), flag(&A::immutable, "--immutable"),
            option(&A::labels, "--labels")
                .short_name('l')
                .help("Set optional labels. (e.g. `-l label_1=value_1 -l label_2=value_2`)"));
}

}  // namespace qel::cli
