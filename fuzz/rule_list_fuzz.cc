// Access rules as operators write them: the first byte picks the reading (a rules file in YAML
// or JSON, a rule list inside a batch record, or one `--rule` command line), the rest is the
// text. What reads must check and convert without crashing, and a rule list written as the role
// editor shows it must read back as the same list.

#include <array>
#include <string>
#include <vector>

#include "codecs/src/utf8.h"
#include "fuzz/fuzz_check.h"
#include "qel_cli/src/collections/rule_args.h"
#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/collections/rule_validation.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/yaml_node.h"

namespace {

namespace roles = qel::collections::roles;
using qel::fuzz::check;
using Rules = std::vector<roles::RuleArgs>;

void check_rules(const Rules& rules) {
  (void)qel::collections::validate_rules(rules);
  for (const auto& rule : rules) (void)rule.to_rbac_rule();
  const std::string shown = roles::rules_to_yaml(rules);
  auto again = roles::rules_from_yaml(shown);
  check(again.has_value(), "the editor's YAML reads back");
  check(*again == rules, "the editor's YAML reads back unchanged");
}

template <class Reading>
void read_with(std::string_view text, Reading reading) {
  auto rules = reading(text);
  if (rules) {
    check_rules(*rules);
  } else {
    check(!rules.error().message.empty(), "a refusal says why");
  }
}

qel::TextResult<Rules> read_batch(std::string_view text) {
  auto node = qel::parse_yaml(text, roles::rule_list_yaml_limits());
  if (!node) return tl::unexpected(node.error());
  return qel::read_value<Rules>(*node, roles::rule_list_batch_rules());
}

qel::TextResult<Rules> read_command_line(std::string_view text) {
  auto rule = roles::RuleArgs::from_str(text);
  if (!rule) return tl::unexpected(rule.error());
  return Rules{std::move(*rule)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = qel::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: read_with(text, roles::rules_from_yaml); break;
    case 1: read_with(text, roles::rules_from_json); break;
    case 2: read_with(text, read_batch); break;
    default:
      // The command line hands a typed value over only when it is UTF-8 text.
      if (qel::is_valid_utf8(text)) read_with(text, read_command_line);
      break;
  }
  return 0;
}
