// The YAML readings of rule lists: rules files and editor texts, and rule lists inside batch
// and migration records. Both fill the records through the shared reader; they differ in
// their rules and their texts.

#include "qel_cli/src/collections/rule_lists.h"
#include "codecs/src/input_bounds.h"
#include "sdk/src/format/read_value.h"

namespace qel::collections::roles {
namespace {

constexpr std::size_t k_max_items = 65536;

bool is_scalar(const Found& found) {
  return found.kind != Found::Kind::Sequence && found.kind != Found::Kind::Mapping &&
         found.kind != Found::Kind::Tagged;
}

std::string mismatch(std::string_view expected, std::string_view found) {
  return "type mismatch: expected " + std::string(expected) + ", found " + std::string(found);
}

// Rules files and editor texts: a mismatch names the kind of node expected.
class YamlRuleMessages final : public ReadMessages {
 public:
  std::string invalid_type(const Found& found, std::string_view expected) const override {
    if (expected == "a sequence") return mismatch("sequence", "other");
    if (expected.substr(0, 7) == "struct ") return mismatch("mapping", "other");
    if (expected == "field identifier") return mismatch("identifier", "non-scalar");
    if (expected == "string or map") return mismatch("enum", "other");
    if (expected == "a string" || expected == "a formatted UUID string") {
      return mismatch("string", is_scalar(found) ? "non-string scalar" : "other");
    }
    return ReadMessages::invalid_type(found, expected);
  }
  std::string invalid_value(const Found& found, std::string_view expected) const override {
    if (expected == "map with a single key") return "invalid YAML: expected mapping end";
    return ReadMessages::invalid_value(found, expected);
  }
  std::string missing_field(std::string_view name) const override {
    return "missing field: " + std::string(name);
  }
};

// Rule lists inside batch records: a null is an absent option value.
class BatchRuleMessages final : public ReadMessages {
 public:
  std::string describe(const Found& found) const override {
    if (found.kind == Found::Kind::Null) return "Option value";
    return found.describe();
  }
  std::string missing_field(std::string_view name) const override {
    return "missing field: " + std::string(name);
  }
};

TextError yaml_failure_error(const YamlFailure& f) {
  using FailureKind = YamlFailure::Kind;
  switch (f.kind) {
    case FailureKind::Syntax:
      return {"YAML parse error at line " + std::to_string(f.line) + ", column " +
              std::to_string(f.column) + ": " + f.reason};
    case FailureKind::TooDeep:
      return {"recursion depth limit exceeded: " + std::to_string(f.limit)};
    case FailureKind::ManyDocuments:
      return {"multiple documents in stream; expected exactly one"};
    default:
      return {"YAML parse error: " + f.message};
  }
}

}  // namespace

const ReadRules& rule_list_yaml_rules() {
  static const YamlRuleMessages messages;
  static const ReadRules rules = [] {
    ReadRules r;
    r.integer_keys = ReadRules::IntegerKeys::AsText;  // every scalar key is a name
    r.unit_data = ReadRules::UnitData::Ignored;
    r.sequence_records = false;
    r.scalar_choice_names = true;                     // 3 is looked up as the name "3"
    r.tuple_extra_items_ignored = true;
    r.messages = &messages;
    return r;
  }();
  return rules;
}

const ReadRules& rule_list_batch_rules() {
  static const BatchRuleMessages messages;
  static const ReadRules rules = [] {
    ReadRules r;
    r.integer_keys = ReadRules::IntegerKeys::Refused;
    r.unit_data = ReadRules::UnitData::Refused;
    r.messages = &messages;
    return r;
  }();
  return rules;
}

const YamlLimits& rule_list_yaml_limits() {
  static const YamlLimits limits = [] {
    YamlLimits l;
    l.max_bytes = k_rules_file_bound.max_bytes;
    l.max_sequence_items = k_max_items;
    l.max_mapping_keys = k_max_items;
    l.merge_keys = true;
    return l;
  }();
  return limits;
}

TextResult<YamlNode> parse_rule_yaml(std::string_view text) {
  auto tree = parse_yaml_tree(text, rule_list_yaml_limits());
  // A text without a document (empty, or comments only) stands for a null.
  if (!tree && tree.error().kind != YamlFailure::Kind::NoDocument) {
    return tl::unexpected(yaml_failure_error(tree.error()));
  }
  return tree ? std::move(*tree) : YamlNode{};
}

TextResult<std::vector<RuleArgs>> rules_from_yaml(std::string_view text) {
  auto root = parse_rule_yaml(text);
  if (!root) return tl::unexpected(std::move(root.error()));
  auto rules = read_value<std::vector<RuleArgs>>(*root, rule_list_yaml_rules());
  if (!rules) return text_error(std::move(rules.error().message));  // no place
  return std::move(*rules);
}

}  // namespace qel::collections::roles
