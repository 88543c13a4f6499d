/*
 * Fills role updates from options and defines the description and label checks that role-binding
 * updates share. The two templates are instantiated explicitly here for Role and RoleBinding only.
 * Both build_from_args apply fields in one order (owner, name, rules where present, description,
 * labels, then merge_repeated) and return at the first failure, leaving the later fields
 * unwritten.
 */
#include "qel_cli/src/commands/update/roles.h"

#include <map>

#include "qel_cli/src/collections/rule_validation.h"
#include "qel_cli/src/commands/update/store_update.h"

namespace qel::cli {

using collections::roles::RuleArgs;

template <protos::Pack T>
CliResult<void> apply_description(std::optional<std::string> description,
                                  DocumentUpdate<T>& update) {
  if (!description) return {};
  // The limit counts bytes of the UTF-8 text, not characters.
  if (description->size() > 100) return cli_fail("Description must be 100 characters or less");
  update.description(std::move(*description));
  return {};
}

template <protos::Pack T>
CliResult<void> apply_labels(LabelPairs labels, DocumentUpdate<T>& update) {
  // Absent labels leave the update untouched; an empty but present list still passes through
  // validation.
  if (!labels) return {};
  std::map<std::string, std::string> map;
  // E.g. `-l a=1 -l a=2` leaves a=2, and the map holds its keys sorted.
  for (auto& [key, value] : *labels) map[std::move(key)] = std::move(value);
  if (auto checked = collections::validate_labels(map); !checked) {
    return tl::unexpected(CliError(std::move(checked.error())));
  }
  update.labels(std::move(map));
  return {};
}

template CliResult<void> apply_description(std::optional<std::string>, DocumentUpdate<sdk::Role>&);
template CliResult<void> apply_description(std::optional<std::string>,
                                           DocumentUpdate<sdk::RoleBinding>&);
template CliResult<void> apply_labels(LabelPairs, DocumentUpdate<sdk::Role>&);
template CliResult<void> apply_labels(LabelPairs, DocumentUpdate<sdk::RoleBinding>&);

CliResult<bool> UpdateRoleArgs::build_from_args(DocumentUpdate<Document>& update) && {
  // Rules count as given only when the list is non-empty.
  const bool given = owner || name || !rule.empty() || description || labels;
  if (auto owned = apply_owner(owner, update); !owned) return tl::unexpected(owned.error());
  if (name) update.name(std::move(*name));
  // Rules are validated before the description and labels, so a bad rule is the one reported even
  // when those are bad as well.
  if (!rule.empty()) {
    if (auto checked = collections::validate_rules(rule); !checked) {
      return tl::unexpected(CliError(std::move(checked.error())));
    }
    update.rules(collections::roles::to_wire_rules(rule));
  }
  if (auto set = apply_description(std::move(description), update); !set) {
    return tl::unexpected(set.error());
  }
  if (auto set = apply_labels(std::move(labels), update); !set) return tl::unexpected(set.error());
  // Set even when nothing was given; the caller decides from the returned flag whether to send.
  update.merge_repeated = true;
  return given;
}

CliResult<bool> UpdateRoleMetadataArgs::build_from_args(DocumentUpdate<Document>& update) && {
  const bool given = owner || name || description || labels;
  if (auto owned = apply_owner(owner, update); !owned) return tl::unexpected(owned.error());
  if (name) update.name(std::move(*name));
  if (auto set = apply_description(std::move(description), update); !set) {
    return tl::unexpected(set.error());
  }
  if (auto set = apply_labels(std::move(labels), update); !set) return tl::unexpected(set.error());
  update.merge_repeated = true;
  return given;
}

}  // namespace qel::cli
