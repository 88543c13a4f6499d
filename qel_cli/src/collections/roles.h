#pragma once

// Roles and their rules as the command line shows them.

#include <map>
#include <string>
#include <vector>

#include "qel_cli/src/collections/pretty_id.h"
#include "qel_cli/src/collections/rule_types.h"
#include "sdk/src/format/describe.h"

namespace qel {
struct Role;
namespace sdk {
class Role;
class Rule;
}  // namespace sdk
}  // namespace qel

namespace qel::collections::roles {

// A printable rule; empty texts and lists are left out of prints.
struct Rule {
  std::string collection;
  std::vector<std::string> instance_keys;  // hex of bytes values, "<non-bytes-instance>" else
  std::vector<std::string> permissions;
  std::string effect;                      // "Allow" or "Deny"
  std::string when;                        // empty when the wire rule has none
  std::map<std::string, Ty> types;

  // Fails with "unexpected Ty: unknown enumeration value {n}" for a type number outside 0-11.
  // A wire effect of 1 is "Deny", every other number "Allow".
  static TextResult<Rule> try_from(sdk::Rule wire);
};

// A printable role; an empty name, owner, creator or rule list is left out of prints.
struct Role {
  PrettyId id;
  std::string name;
  std::string description;
  std::string owner;       // standard base64
  std::string created_by;  // standard base64
  std::vector<Rule> rules;
  std::string created_at;  // format_timestamp of the stored microseconds
  std::string updated_at;
  bool immutable = false;
  std::map<std::string, std::string> labels;

  // The first rule that fails to convert is the error.
  static TextResult<Role> try_from(sdk::Role wire);
  static TextResult<Role> try_from(qel::Role domain);
};

constexpr auto describe(Tag<Rule>) {
  return record("Rule", skip_if_empty(field("collection", &Rule::collection)),
                skip_if_empty(field("instance_keys", &Rule::instance_keys)),
                skip_if_empty(field("permissions", &Rule::permissions)),
                field("effect", &Rule::effect), skip_if_empty(field("when", &Rule::when)),
                field("types", &Rule::types));
}

constexpr auto describe(Tag<Role>) {
  return record("Role", field("id", &Role::id), skip_if_empty(field("name", &Role::name)),
                field("description", &Role::description),
                skip_if_empty(field("owner", &Role::owner)),
                skip_if_empty(field("created_by", &Role::created_by)),
                skip_if_empty(field("rules", &Role::rules)),
                field("created_at", &Role::created_at), field("updated_at", &Role::updated_at),
                field("immutable", &Role::immutable), field("labels", &Role::labels));
}

}  // namespace qel::collections::roles
