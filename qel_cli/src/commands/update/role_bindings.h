/*
 * Declares the option record of `update role-binding` and two constexpr descriptions of it.
 * describe lists every member by name, and command_line binds the positional ID and each option,
 * with its short names and aliases, to those same members. The parser fills the record, then
 * build_from_args is called once on it as an rvalue to move its values into a DocumentUpdate of
 * sdk::RoleBinding. Since the record has an id and that member function, store_update and
 * update_operation can drive it.
 */
#pragma once

// `update role-binding`: chosen fields of one role binding (its subjects excepted, which
// `update role-binding-subjects` changes).
//
//   qel update role-binding ID --expires-at never -l team=audit

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "qel_cli/src/commands/collection_values.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/update/roles.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/collections/document_update.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

// Every optional member stays empty unless its option was given; build_from_args writes only the
// non-empty ones and returns false when all are empty.
struct UpdateRoleBindingArgs {
  using Document = sdk::RoleBinding;
  // Selects the stored role binding; it is never part of the field changes.
  Uuid id{};
  std::optional<std::string> name{};
  std::optional<std::string> owner{};  // standard base64
  // Parsed as a UUID from the command line and written to the update as raw bytes.
  std::optional<Uuid> role{};
  std::optional<collections::role_bindings::Expression> expressions{};
  std::optional<std::string> description{};
  // Anything other than "never" must parse as RFC 3339 and must not lie before the UNIX epoch, or
  // the build fails.
  std::optional<std::string> expires_at{};  // RFC 3339, or "never" to remove the expiry
  LabelPairs labels{};
  // Written as one whole list, which is why the long help of --attributes asks for every
  // attribute.
  std::optional<collections::role_bindings::Attribute> attributes{};

  // Owner, name, role, expressions, description, expiry, labels, attributes, each when given,
  // then merge_repeated; true when any was given. The first failure ends the build.
  CliResult<bool> build_from_args(DocumentUpdate<Document>& update) &&;
};

// Lists every member, id included, in declaration order.
constexpr auto describe(Tag<UpdateRoleBindingArgs>) {
  using A = UpdateRoleBindingArgs;
  return record("UpdateRoleBindingArgs", field("id", &A::id), field("name", &A::name),
                field("owner", &A::owner), field("role", &A::role),
                field("expressions", &A::expressions), field("description", &A::description),
                field("expires_at", &A::expires_at), field("labels", &A::labels),
                field("attributes", &A::attributes));
}

// --expires-at has no short name, since -e already belongs to --expressions; --expressions also
// answers to --exps.
constexpr auto command_line(Tag<UpdateRoleBindingArgs>) {
  using A = UpdateRoleBindingArgs;
  return command<A>("role-binding", "Update role binding record")
      .alias("rb")
      .args(positional(&A::id, "ID").help("Record id"),
            option(&A::name, "--name").short_name('n').help("Update name field"),
            option(&A::owner, "--owner").short_name('o').help("Update owner field"),
            option(&A::role, "--role").short_name('r').help("Update role link"),
            option(&A::expressions, "--expressions")
                .short_name('e')
                .alias("--exps")
                .help("Update guard expression"),
            option(&A::description, "--description")
                .short_name('d')
                .help("Update description field"),
            option(&A::expires_at, "--expires-at")
                .help("Update expiry time in RFC3339 format (YYYY-MM-DDTHH:MM:SSZ). Pass "
                      "'never' to clear expiry"),
            option(&A::labels, "--labels")
                .short_name('l')
                .help("Update labels (e.g. `-l label_1=value_1 -l label_2=value_2`)")
                .long_help(k_update_labels_long_help),
            option(&A::attributes, "--attributes")
                .short_name('a')
                .help("Update attributes")
                .long_help("IMPORTANT: When updating one or more attributes for a role, ALL "
                           "attributes and their values must be entered, even those that don't "
                           "change."));
}

}  // namespace qel::cli
