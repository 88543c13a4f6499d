#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/rbac.pb.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// A role binding as the ledger client returns it: the wire binding with typed ids and keys.
// Not printed; the commands turn it into their own records.
struct RoleBinding {
  ResourceId id;
  std::string name;
  ResourceId role;                             // the bound role
  std::vector<std::string> subjects;           // raw public-key bytes, wire order
  std::vector<sdk::Expression> expressions;    // unchanged
  bool is_universal = false;
  PublicKey owner;
  std::uint64_t created_at = 0;                // as sent
  std::uint64_t updated_at = 0;
  PublicKey created_by;
  std::string description;
  std::optional<std::uint64_t> expires_at;     // presence kept, zero included
  std::map<std::string, std::string> labels;
  std::vector<sdk::Attribute> attributes;      // unchanged

  // Never fails: every id length is accepted.
  static Result<RoleBinding> try_from(sdk::RoleBinding wire);
};

}  // namespace qel
