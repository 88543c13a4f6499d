#pragma once

// The role-binding subcommand's options and the role-binding document they become.
//
//   qel create role-binding -r <ROLE> --subject <KEY> -g '{"roles": "true"}'
//   qel create rb -r <ROLE> --expires-at 2030-01-01T00:00:00Z -l team=audit --attributes '{"n": 5}'

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/pretty_id.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "qel_cli/src/commands/collection_values.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/create/document_values.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk {
class Attribute;
class Expression;
class RoleBinding;
}  // namespace qel::sdk

namespace qel::cli {

struct CreateRoleBindingArgs {
  bool if_not_exists = false;  // carried only: an existing binding is a note either way
  std::optional<Uuid> id{};
  std::string name{};
  std::optional<PublicKey> owner{};
  collections::PrettyId role{};
  std::vector<std::string> subject{};  // standard base64 each, decoded when built
  std::optional<collections::role_bindings::Expression> expressions{};
  bool is_universal = false;
  std::optional<std::string> description{};
  std::optional<std::string> expires_at{};  // RFC 3339, checked when built
  LabelPairs labels{};
  std::optional<collections::role_bindings::Attribute> attributes{};

  static constexpr std::string_view k_exists_notice =
      "A role-binding with that ID already exist. Use 'update role-binding' to modify an "
      "existing role-binding.\n";

  // The role-binding document, `default_owner` (the signer's key) as its creator and, unless
  // an owner is given, its owner. Checks in this order, the first failure ending the build:
  // each subject's base64, the description (at most 100 bytes), the labels, the expiry's
  // format ("Invalid expires_at format (expected RFC3339 YYYY-MM-DDTHH:MM:SSZ): {reason}"),
  // then that it lies after the current millisecond ("expires_at must be in the future").
  CliResult<sdk::RoleBinding> build_from_options(std::string default_owner) &&;
};

constexpr auto describe(Tag<CreateRoleBindingArgs>) {
  using A = CreateRoleBindingArgs;
  return record("CreateRoleBindingArgs", defaulted(field("if_not_exists", &A::if_not_exists)),
                field("id", &A::id), defaulted(field("name", &A::name)),
                field("owner", &A::owner), field("role", &A::role),
                defaulted(field("subject", &A::subject)), field("expressions", &A::expressions),
                field("is_universal", &A::is_universal), field("description", &A::description),
                field("expires_at", &A::expires_at), field("labels", &A::labels),
                field("attributes", &A::attributes));
}

constexpr auto command_line(Tag<CreateRoleBindingArgs>) {
  using A = CreateRoleBindingArgs;
  return command<A>("role-binding", "Create a new RBAC role binding record on the ledger")
      .alias("rb")
      .args(flag(&A::if_not_exists, "--if-not-exists")
                .short_name('e')
                .help("Ignore error if item exists"),
            option(&A::id, "--id").short_name('i').help("Set record uuid"),
            option(&A::name, "--name")
                .short_name('n')
                .help("Set role binding name")
                .default_value(""),
            option(&A::owner, "--owner").short_name('o').help("Set owner of the role record"),
            option(&A::role, "--role").short_name('r').help("Link role binding to a role record"),
            option(&A::subject, "--subject").alias("--subjs").help("Set subject (public key)"),
            option(&A::expressions, "--expressions")
                .short_name('g')
                .alias("--exps")
                .help("Set extra guard expressions (RXL4 syntax)"),
            flag(&A::is_universal, "--is-universal")
                .short_name('u')
                .alias("--universal")
                .help("Sets role binding to be used by any public key. Default: False"),
            option(&A::description, "--description").short_name('d'),
            option(&A::expires_at, "--expires-at")
                .help("Set expiry time in RFC3339 format (YYYY-MM-DDTHH:MM:SSZ). If set, the "
                      "binding is rejected after this time"),
            option(&A::labels, "--labels")
                .short_name('l')
                .help("Set optional labels. (e.g. `-l label_1=value_1 -l label_2=value_2`)"),
            option(&A::attributes, "--attributes")
                .help("Set attributes (may be used in expressions)"));
}

// The guard expressions as wire records, one per collection.
std::vector<sdk::Expression> to_wire_expressions(collections::role_bindings::Expression expressions);

// The attributes as wire records, one per name, each value in its own case.
std::vector<sdk::Attribute> to_wire_attributes(collections::role_bindings::Attribute attributes);

}  // namespace qel::cli
