#pragma once

#include <string>
#include <vector>

#include "qel_cli/src/collections/rule_args.h"

namespace qel::collections::roles {

// A rule with only its collection, permissions and effect given.
inline RuleArgs rule_of(std::string collection, std::vector<std::string> permissions,
                        Effect effect = Effect::Allow) {
  RuleArgs r;
  r.collection = std::move(collection);
  r.permissions = std::move(permissions);
  r.effect = effect;
  return r;
}

}  // namespace qel::collections::roles
