#pragma once

// Command-line values of the stored documents' own types, shared by the families that create,
// update and delete them. Each is read by its type's `from_str` and refused with its message.

#include "qel_cli/src/collections/pretty_id.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "qel_cli/src/collections/rule_args.h"
#include "qel_cli/src/commands/cli_value.h"

namespace qel::cli {

// A document id: a UUID, else even-length hex; else "id must be a uuid or hex".
template <>
struct CliValue<collections::PrettyId> : CliFromStr<collections::PrettyId> {};

// A `--rule` value is one whole rule command line, split like a shell line.
template <>
struct CliValue<collections::roles::RuleArgs> : CliFromStr<collections::roles::RuleArgs> {};

// Guard expressions and attributes: one JSON object each.
template <>
struct CliValue<collections::role_bindings::Expression>
    : CliFromStr<collections::role_bindings::Expression> {};
template <>
struct CliValue<collections::role_bindings::Attribute>
    : CliFromStr<collections::role_bindings::Attribute> {};

}  // namespace qel::cli
