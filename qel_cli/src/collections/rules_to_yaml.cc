// The YAML text of a rule list for the role editor, in a fixed layout.

#include "qel_cli/src/collections/rule_lists.h"
#include "sdk/src/format/yaml_writer.h"

namespace qel::collections::roles {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A text stays plain when it starts with a letter, holds only letters, digits and "-./_", and
// is no word that YAML reads as a boolean or null.
bool is_plain_safe(std::string_view text) {
  if (text.empty() || !is_ascii_letter(text[0])) return false;
  for (const char c : text) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '.' && c != '/' && c != '_') {
      return false;
    }
  }
  for (std::string_view word : {"true", "True", "TRUE", "false", "False", "FALSE", "null", "Null",
                                "NULL"}) {
    if (text == word) return false;
  }
  return true;
}

// Any other text goes in double quotes, escaped as the YAML writer escapes them, which read
// back as exactly the same text.
std::string yaml_text(std::string_view text) {
  if (is_plain_safe(text)) return std::string(text);
  return yaml_double_quoted(text);
}

// "key: " and a list of lines four spaces in, or "[]" / "null" on the key's line.
template <class T, class Write>
void write_list(std::string& out, std::string_view key, const std::optional<std::vector<T>>& list,
                Write write_item) {
  out += "\n  " + std::string(key) + ": ";
  if (!list) {
    out += "null";
  } else if (list->empty()) {
    out += "[]";
  } else {
    for (const T& item : *list) {
      out += "\n    - ";
      write_item(item);
    }
  }
}

}  // namespace

std::string rules_to_yaml(const std::vector<RuleArgs>& rules) {
  if (rules.empty()) return "[]";
  std::string out;
  for (const RuleArgs& rule : rules) {
    if (!out.empty()) out += "\n";
    out += "- collection: " + yaml_text(rule.collection);
    write_list(out, "permissions", std::optional(rule.permissions),
               [&](const std::string& p) { out += yaml_text(p); });
    out += "\n  effect: ";
    out += rule.effect == Effect::Deny ? "Deny" : "Allow";
    out += "\n  when: " + (rule.when ? yaml_text(*rule.when) : "null");
    write_list(out, "types", rule.types, [&](const TypeEntry& entry) {
      out += "\n      - " + yaml_text(entry.first);
      out += "\n      - " + std::string(*ty_text_name(static_cast<int>(entry.second)));
    });
    write_list(out, "instances", rule.instances,
               [&](const Uuid& uuid) { out += format_uuid(uuid); });
  }
  return out;
}

}  // namespace qel::collections::roles
