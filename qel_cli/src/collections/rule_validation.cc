/*
 * Checks rule lists and labels before they are used. validate_rules refuses an empty list and
 * stops at the first rule that validate_rule rejects. That check runs in this order: non-empty
 * collection, non-empty permissions, no reserved type names, and each permission parsed and
 * distinct. Last, the verbs Transact, Initiate and Commit are refused on any collection other than
 * ledger-accounts. validate_labels limits each key and value by its size in bytes.
 */
#include "qel_cli/src/collections/rule_validation.h"

#include "permissions/src/permission_parser.h"
#include "sdk/src/text/unicode_space.h"

namespace qel::collections {
namespace {

namespace pp = permission_parser;

// Counted in bytes, not characters, so a key of 100 two-byte UTF-8 characters is 200 bytes and is
// refused.
constexpr std::size_t k_max_label_bytes = 100;

// ASCII lower case. No other character lower-cases into "transfer" or "now" (U+212A KELVIN
// SIGN, the one that becomes ASCII, becomes "k"), so this is the full lower-casing for the match.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_ledger_accounts(std::string_view collection) {
  constexpr std::string_view name = "ledger-accounts";
  // Compares without regard to ASCII case, so "Ledger-Accounts" matches; any other length never
  // does.
  if (collection.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = collection[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

Status validate_rule(const roles::RuleArgs& rule) {
  const std::string& collection = rule.collection;
  if (collection.empty()) return text_error("Collection name cannot be empty");
  if (rule.permissions.empty()) {
    return text_error("Permissions cannot be empty for collection '" + collection + "'");
  }
  if (rule.types) {
    for (const auto& [name, ty] : *rule.types) {
      // Spaces are trimmed and case is folded before the match, so " NOW " is refused; the message
      // quotes the name as written.
      const std::string key = lower_ascii(trim_unicode_space(name));
      if (key == "transfer" || key == "now") {
        return text_error("Reserved keyword '" + name +
                          "' cannot be used as a when-statement type name");
      }
    }
  }
  std::vector<pp::Permission> seen;
  for (const std::string& text : rule.permissions) {
    auto permission = pp::parse_permission(text);
    if (!permission) {
      return text_error("Invalid permission '" + text + "' on collection '" + collection +
                        "': " + permission.error());
    }
    for (const pp::Permission& earlier : seen) {
      // Permissions are compared after parsing, not as texts, so two texts that parse to equal
      // permissions count as duplicates.
      if (earlier == *permission) {
        return text_error("Duplicate permission '" + text + "' on collection '" + collection + "'");
      }
    }
    seen.push_back(std::move(*permission));
  }
  if (is_ledger_accounts(collection)) return {};
  // Looked for in this priority, whatever the order of the list.
  for (const pp::Verb verb : {pp::Verb::Transact, pp::Verb::Initiate, pp::Verb::Commit}) {
    // With permissions [Commit, Transact], the error names Transact, because the outer loop looks
    // for verbs in that order.
    for (const pp::Permission& permission : seen) {
      if (permission.verb == verb) {
        return text_error(std::string(pp::verb_name(verb)) + " can not be applied to collection '" +
                          collection + "'");
      }
    }
  }
  return {};
}

}  // namespace

Status validate_rules(const std::vector<roles::RuleArgs>& rules) {
  if (rules.empty()) return text_error("Rules cannot be empty");
  // QEL_TRY returns the first rule's error; later rules are not checked.
  for (const roles::RuleArgs& rule : rules) QEL_TRY(validate_rule(rule));
  return {};
}

Status validate_labels(const std::map<std::string, std::string>& labels) {
  for (const auto& [key, value] : labels) {
    if (key.size() > k_max_label_bytes) {
      return text_error("Label key " + key + " is too long (" + std::to_string(key.size()) +
                        " > 100)");
    }
    if (value.size() > k_max_label_bytes) {
      return text_error("Label value " + value + " is too long (" + std::to_string(value.size()) +
                        " > 100)");
    }
  }
  return {};
}

}  // namespace qel::collections
