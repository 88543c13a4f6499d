// A rules file named on the command line, read into checked wire rules.

#include <system_error>

#include "codecs/src/os_error_text.h"
#include "codecs/src/read_file.h"
#include "codecs/src/utf8.h"
#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/collections/rule_validation.h"
#include "sdk/rbac.pb.h"

namespace qel::collections::roles {
namespace {

// The text after the last dot of the file name; none when there is no dot or the only dot
// starts the name.
std::optional<std::string> extension_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// The file's text; a failure to open or to read it (a directory, say) is the system's error.
TextResult<std::string> read_text_file(const std::string& path) {
  auto content = read_within(path, k_rules_file_bound, path);
  if (!content) {
    ReadFailure& failure = content.error();
    return text_error(failure.over_bound ? std::move(*failure.over_bound)
                                         : os_error_text(failure.os_error));
  }
  if (!is_valid_utf8(*content)) return text_error("stream did not contain valid UTF-8");
  return std::move(*content);
}

}  // namespace

TextResult<std::vector<sdk::Rule>> load_rules_from_file(const std::string& path) {
  const auto extension = extension_of(path);
  if (!extension || !is_valid_utf8(*extension)) {
    return text_error("File must have .json, .yaml, or .yml extension");
  }
  auto text = read_text_file(path);
  if (!text) return tl::unexpected(std::move(text.error()));
  TextResult<std::vector<RuleArgs>> rules;
  if (*extension == "json") {
    rules = rules_from_json(*text);
  } else if (*extension == "yaml" || *extension == "yml") {
    rules = rules_from_yaml(*text);
  } else {
    return text_error("Unsupported file extension. Use .json, .yaml, or .yml");
  }
  if (!rules) return tl::unexpected(TextError{std::move(rules.error().message)});
  QEL_TRY(validate_rules(*rules));
  std::vector<sdk::Rule> wire;
  wire.reserve(rules->size());
  for (const RuleArgs& rule : *rules) wire.push_back(rule.to_rbac_rule());
  return wire;
}

}  // namespace qel::collections::roles
