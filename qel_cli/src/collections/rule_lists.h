#pragma once

// Rule lists as structured data: rules files (JSON or YAML), the role editor's YAML text and
// the rule lists inside batch and migration records. A reading checks only the shape of the
// records; callers run validate_rules and to_rbac_rule on what it returns. Every reading is
// all or nothing.

#include <string>
#include <string_view>
#include <vector>

#include "qel_cli/src/collections/rule_args.h"
#include "sdk/src/format/read_rules.h"
#include "sdk/src/text/yaml_node.h"

namespace qel::sdk {
class Rule;
}

namespace qel::collections::roles {

// Reads a YAML sequence of rule records (at most 64 MiB, 128 levels, 65,536 items or keys per
// list or mapping; anchors, aliases and leading merge keys resolved). Errors found while
// filling the records carry no place.
TextResult<std::vector<RuleArgs>> rules_from_yaml(std::string_view text);

// Reads a JSON array of rule records, each an object or an array of the six fields in order.
// Every error ends in " at line L column C".
TextResult<std::vector<RuleArgs>> rules_from_json(std::string_view text);

// The YAML text of a rule list as the role editor shows it: every key of every rule, absent
// values as null, no line end after the last line; "[]" for no rules.
std::string rules_to_yaml(const std::vector<RuleArgs>& rules);

// The rules of rule lists inside batch and migration records: a field holding a rule list is
// declared `read_with(field(...), &rule_list_batch_rules)`.
const ReadRules& rule_list_batch_rules();

// The rules under which the YAML reading fills its records (also for the role template).
const ReadRules& rule_list_yaml_rules();

// The YAML limits of rules files and editor texts.
const YamlLimits& rule_list_yaml_limits();

// The YAML tree of a rules file or an editor text, under those limits; a text without a
// document (empty, or comments only) is a null. Fails with "YAML parse error at line L,
// column C: {reason}" and the texts of the limits.
TextResult<YamlNode> parse_rule_yaml(std::string_view text);

// A rules file as wire rules: the extension chooses the reading ("json", "yaml" or "yml",
// exact case), the rules are checked with validate_rules and turned into wire rules in order.
// Fails with "File must have .json, .yaml, or .yml extension" (nothing opened), the system's
// error reading the file, "Unsupported file extension. Use .json, .yaml, or .yml", or the
// reading's or the check's error.
TextResult<std::vector<sdk::Rule>> load_rules_from_file(const std::string& path);

}  // namespace qel::collections::roles
