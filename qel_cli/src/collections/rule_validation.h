#pragma once

#include <map>
#include <string>
#include <vector>

#include "qel_cli/src/collections/rule_args.h"

namespace qel::collections {

// Checks rules before a role is built or changed; the first problem is the error: an empty
// list, an empty collection or permission list, a reserved type name ("transfer", "now"), a
// bad or repeated permission, or Transact / Initiate / Commit outside "ledger-accounts".
Status validate_rules(const std::vector<roles::RuleArgs>& rules);

// Checks that no label key or value is longer than 100 bytes; the first one found is the error.
Status validate_labels(const std::map<std::string, std::string>& labels);

}  // namespace qel::collections
