#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/collections/effect.h"
#include "qel_cli/src/collections/rule_types.h"
#include "sdk/src/collections/uuid_text.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk {
class Rule;
}

namespace qel::collections::roles {

// One access rule as the operator writes it, on the command line (`--rule`) or in a rule list.
// Nothing here is checked beyond its shape: validate_rules does that before a rule is used.
struct RuleArgs {
  std::string collection;                        // taken unchanged
  std::vector<std::string> permissions;          // permission tokens, in order, repeats kept
  Effect effect = Effect::Allow;
  std::optional<std::string> when;               // the guard expression, never interpreted
  std::optional<std::vector<TypeEntry>> types;   // absent and empty differ
  std::optional<std::vector<Uuid>> instances;

  // Splits `text` like a shell and parses the words as the rule command line named "qel" (the
  // first word stands for the program name). Fails with "failed to parse rule args" when the
  // text cannot be split, or with the command line's error (its usage or its help).
  static TextResult<RuleArgs> from_str(std::string_view text);

  // The wire rule: effect, collection, one bytes value per instance UUID, the guard (present
  // even when empty), the types map (a repeated name: the last pair wins), the permission texts
  // unchanged. Checks nothing.
  sdk::Rule to_rbac_rule() const;

  friend bool operator==(const RuleArgs&, const RuleArgs&) = default;
};

// The wire rules of a rule list, one per rule in order. Checks nothing: run validate_rules
// first.
std::vector<sdk::Rule> to_wire_rules(const std::vector<RuleArgs>& rules);

// The value of `--types`: NAME=TYPE with a wire type name. Fails with
// "expected key=value, got '{value}'" or "unknown type: '{after the first =}'".
TextResult<TypeEntry> parse_type_entry(std::string_view value);

// Fields in this order are the keys of a rule record, and the positions of its sequence form.
constexpr auto describe(Tag<RuleArgs>) {
  return record("RuleArgs", field("collection", &RuleArgs::collection),
                field("permissions", &RuleArgs::permissions),
                defaulted(field("effect", &RuleArgs::effect)), field("when", &RuleArgs::when),
                field("types", &RuleArgs::types), field("instances", &RuleArgs::instances));
}

}  // namespace qel::collections::roles
